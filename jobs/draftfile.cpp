#include "jobs/draftfile.h"

#include "config/settings.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace talvorin::jobs {

QString draftFilePath() {
    return QFileInfo(config::settingsFilePath()).absolutePath() + "/draft.talvorin";
}

std::optional<Project> readDraft(const QString &path, QStringList *notices) {
    if (!QFileInfo::exists(path))
        return std::nullopt;
    try {
        Project draft = readProjectFile(path);
        for (const QString &missing : dropMissingFiles(&draft))
            *notices << "草稿中的文件已不存在，未使用：" + missing;
        return draft;
    } catch (const ProjectError &e) {
        // Kept for the user (and for a later version that may read it).
        const QFileInfo draft(path);
        const QString aside = draft.absolutePath() + "/draft-unreadable-" +
                              QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-zzz") +
                              ".talvorin";
        if (QFile::rename(path, aside))
            *notices << "上次的草稿无法读取（" + QString::fromStdString(e.what()) +
                            "），已另存为 " + aside + "，本次从空白开始";
        else
            *notices << "上次的草稿无法读取（" + QString::fromStdString(e.what()) +
                            "），也无法移到一旁：" + path;
        return std::nullopt;
    }
}

} // namespace talvorin::jobs
