#pragma once

#include "jobs/projectfile.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace talvorin::jobs {

// draft.talvorin beside the settings file: the window's work as it last
// stood, in the project format.
QString draftFilePath();
// The draft to start from; none when there is none. A draft that cannot be
// read is set aside (renamed, never deleted) and told in *notices, as are
// the music, video or picture it names that are no longer there (left out).
std::optional<Project> readDraft(const QString &path, QStringList *notices);

} // namespace talvorin::jobs
