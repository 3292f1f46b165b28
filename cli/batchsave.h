#pragma once

#include "cli/cliargs.h"
#include "cli/clirun.h"

namespace talvorin::cli {

// Saves every file of the options (and the segments table), `jobs` at a
// time, each in a work root of its own, into the output folder. Returns how
// many failed; each failure is reported with the message the window shows.
// searched: where the pause clips were looked for, told when none was found.
int saveFiles(const SaveOptions &options, CliRun &run, const QStringList &searched);

} // namespace talvorin::cli
