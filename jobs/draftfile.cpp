#include "jobs/draftfile.h"

#include "config/settings.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace talvorin::jobs {

QString draftFilePath() {
    return QFileInfo(config::settingsFilePath()).absolutePath() + "/draft.talvorin";
}

std::optional<Project> readDraft(const QString &path, QList<DraftNotice> *notices) {
    if (!QFileInfo::exists(path))
        return std::nullopt;
    try {
        Project draft = readProjectFile(path);
        for (const QString &missing : dropMissingFiles(&draft))
            *notices << DraftNotice{DraftNotice::Kind::FileGone, missing, QString()};
        return draft;
    } catch (const ProjectError &e) {
        // Kept for the user (and for a later version that may read it).
        const QFileInfo draft(path);
        const QString aside = draft.absolutePath() + "/draft-unreadable-" +
                              QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-zzz") +
                              ".talvorin";
        const QString why = QString::fromStdString(e.what());
        if (QFile::rename(path, aside))
            *notices << DraftNotice{DraftNotice::Kind::SetAside, aside, why};
        else
            *notices << DraftNotice{DraftNotice::Kind::LeftInPlace, path, why};
        return std::nullopt;
    }
}

} // namespace talvorin::jobs
