#pragma once

#include "cli/cliargs.h"
#include "cli/clirun.h"

namespace talvorin::cli {

// Writes the frame a merge of the named video (or background) and subtitles
// makes at --at as a PNG; true when OUT is in place. A failure is reported
// with the message the window shows.
bool frameFile(const FrameOptions &options, CliRun &run);

} // namespace talvorin::cli
