#pragma once

#include <QString>
#include <optional>

// Reads a whole text file in the system's default encoding with every line end
// (CR LF, CR, LF) turned into LF. Empty when the file cannot be opened or its
// bytes are not valid text in that encoding.
std::optional<QString> readTextFile(const QString &path);
