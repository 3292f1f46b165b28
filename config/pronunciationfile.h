#pragma once

#include "core/pronunciations.h"

#include <QString>
#include <QStringList>

namespace talvorin::config {

// pronunciations.txt beside the settings file.
QString pronunciationsFilePath();
// The dictionary in the file for the next job; a missing file is an empty one.
// Skipped lines, or a file that cannot be read, are told in *notices
// (Chinese); *readable (when given) is false for a file that is there but
// cannot be read.
core::Pronunciations loadPronunciations(const QString &path, QStringList *notices,
                                        bool *readable = nullptr);

} // namespace talvorin::config
