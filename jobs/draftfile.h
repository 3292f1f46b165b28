#pragma once

#include "jobs/projectfile.h"

#include <QList>
#include <QString>
#include <optional>

namespace talvorin::jobs {

// draft.talvorin beside the settings file: the window's work as it last
// stood, in the project format.
QString draftFilePath();
// What reading the draft met, for the front end to tell.
struct DraftNotice {
    enum class Kind {
        FileGone,    // a music, video or picture it names is no longer there (path)
        SetAside,    // it could not be read (why) and was renamed to path
        LeftInPlace, // it could not be read (why) nor renamed: it is still at path
    };
    Kind kind;
    QString path;
    QString why;
};

// The draft to start from; none when there is none. A draft that cannot be
// read is set aside (renamed, never deleted) and told in *notices, as are
// the files it names that are no longer there (left out).
std::optional<Project> readDraft(const QString &path, QList<DraftNotice> *notices);

} // namespace talvorin::jobs
