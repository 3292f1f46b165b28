#pragma once

#include "cli/cliargs.h"
#include "cli/clirun.h"

namespace talvorin::cli {

// The window's merge on files named on the command line; true when OUT is in
// place. A failure is reported with the message the window shows.
bool mergeFiles(const MergeOptions &options, CliRun &run);

} // namespace talvorin::cli
