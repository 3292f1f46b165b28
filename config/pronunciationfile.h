#pragma once

#include "core/pronunciations.h"

#include <QList>
#include <QString>

namespace talvorin::config {

// pronunciations.txt beside the settings file.
QString pronunciationsFilePath();
// The dictionary in a file, for the next job, and what reading it met.
struct LoadedPronunciations {
    // Empty when the file is missing (an empty dictionary) or unreadable.
    core::Pronunciations words;
    // False for a file that is there but cannot be read.
    bool readable = true;
    // The lines skipped for their form, counted from 1.
    QList<int> skippedLines;
};
LoadedPronunciations loadPronunciations(const QString &path);

} // namespace talvorin::config
