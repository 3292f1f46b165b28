#pragma once

#include <QByteArray>
#include <QString>

namespace talvorin::core {

// A directory as the jobs name their work root: every backslash becomes "//".
QString workPathFrom(const QString &nativeDirectory);
// workPathFrom of the current working directory: the window's work root.
QString workPath();

// Removes a folder tree; never reports failure. When the first removal fails
// (a missing folder included) the system's own recursive removal is tried once.
void removeImg(const QString &folder);
// Removes a file; a failure only prints "not found" and the path.
void removevd(const QString &file);

// Removes the folder if it exists, then creates it. Throws when the folder
// cannot be created (for instance because removal left it in place).
void resetFolder(const QString &folder);
// Creates the folder if it is missing; throws when it cannot.
void ensureFolder(const QString &folder);
// Moves a file; throws when the move fails.
void moveFile(const QString &from, const QString &to);
// Moves a file over another in one step, so the target is never missing.
void replaceFile(const QString &from, const QString &to);
// Copies a file to a path that must not exist yet; throws when it cannot.
void copyFile(const QString &from, const QString &to);
// savewav writes MP3: creates or empties the file and writes the bytes; throws
// when it cannot.
void savewav(const QByteArray &audio, const QString &path);

} // namespace talvorin::core
