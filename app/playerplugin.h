#pragma once

#include <QString>

class QObject;

namespace talvorin::app {

// Where the preview player's plugin is for a program in programDir: its
// package's private library folder under ../lib, in the build tree as where
// installed.
QString playerFolderBeside(const QString &programDir);
// The player folder beside this program.
QString defaultPlayerFolder();
// Loads the preview player's plugin from folder and makes a player owned by
// parent. Null when the plugin cannot be loaded, with the loader's reason in
// *reason.
QObject *makePreviewPlayer(const QString &folder, QObject *parent, QString *reason);

} // namespace talvorin::app
