#pragma once

#include <QString>

namespace talvorin::core {

// PATH becomes folder, the platform's list separator, and the old PATH, so
// that child programs shipped beside the executable are found first.
void prependToPath(const QString &folder);
// The folder of the running executable.
QString programFolder();

} // namespace talvorin::core
