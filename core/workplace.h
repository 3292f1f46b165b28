#pragma once

#include <QString>

// The read-only parts of an installed program, found from its own folder
// (<prefix>/bin): the assets in <prefix>/share/talvorin/system. Empty when the
// program runs from a build tree, which has no such folder.
QString installedAssets(const QString &programFolder);

// The folder the window works in: the work_folder setting when it is given (a
// leading "~" or a relative path is taken from the home folder), else
// home/Talvorin for an installed program, else the current directory, as a
// program started from a build or by scripts/run always has.
QString chooseWorkFolder(const QString &setting, bool installed, const QString &home,
                         const QString &current);

// Creates the work folder when it is missing and, when assets is given, makes
// its system folder show them (a link, renewed when it points elsewhere; a
// real folder of the user's is left alone). Returns what could not be done,
// for the status bar; empty when all is in place.
QString prepareWorkFolder(const QString &folder, const QString &assets);
