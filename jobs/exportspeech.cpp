#include "jobs/exportspeech.h"

#include "core/jobfailure.h"
#include "core/publishfiles.h"
#include "core/textrules.h"
#include "jobs/mergepicture.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace talvorin::jobs {

QString exportNameOf(const QString &text) {
    const int kMostCharacters = 16;
    QString name;
    int taken = 0;
    bool space = false;
    for (const uint c : text.toUcs4()) {
        const bool spoken = core::isSpokenCharacter(c);
        if (!spoken && taken > 0 && (core::isSpeechBreak(c) || c == '\n'))
            break;
        if (!spoken) {
            space = space || (taken > 0 && QChar::isSpace(c));
            continue;
        }
        if (space)
            name += ' ';
        space = false;
        name += QString::fromUcs4(&c, 1);
        if (++taken == kMostCharacters)
            break;
    }
    return name;
}

QString proposedExportName(const ExportRequest &request, const QString &importedName,
                           const QString &importedText) {
    const QFileInfo speech(request.speech);
    QString firstWords;
    try {
        const QList<media::AssCue> cues = readCuesOf(request.subtitles);
        firstWords = exportNameOf(cues.first().text);
    } catch (const core::JobFailure &) {
        // Without subtitles there are no words to take: the stamp it is.
    }
    if (!importedName.isEmpty() && !firstWords.isEmpty() &&
        exportNameOf(importedText) == firstWords)
        return importedName;
    return firstWords.isEmpty() ? speech.completeBaseName() : firstWords;
}

QList<QPair<QString, QString>> exportCopies(const ExportRequest &request, const QString &folder,
                                            const QString &base) {
    if (request.speech.isEmpty())
        throw core::JobFailure(core::FailureKind::NoSpeechToMerge,
                               "there is no saved MP3 to export");
    const QString target = folder + "/" + base;
    QList<QPair<QString, QString>> copies{{request.speech, target + ".mp3"}};
    const QList<QPair<QString, QString>> made{
        {request.subtitles, ".ass"}, {request.srt, ".srt"}, {request.video, ".mp4"}};
    for (const auto &[file, suffix] : made) {
        if (!file.isEmpty() && QFileInfo(file).isFile())
            copies.append({file, target + suffix});
    }
    return copies;
}

ExportResult exportSpeech(const ExportRequest &request, const QString &chosenPath,
                          const ConfirmExport &confirm) {
    const QFileInfo chosen(chosenPath);
    const QString name = chosen.fileName();
    const QString base = name.endsWith(".mp3", Qt::CaseInsensitive) ? name.chopped(4) : name;
    const auto copies = exportCopies(request, chosen.absolutePath(), base);
    QStringList existing;
    QStringList names;
    for (const auto &copy : copies) {
        if (QFileInfo::exists(copy.second))
            existing << QFileInfo(copy.second).fileName();
        names << QFileInfo(copy.second).fileName();
    }
    // A file of the same name that this export does not write (an earlier
    // video) would pass for part of it.
    QStringList others;
    for (const QFileInfo &file : QDir(chosen.absolutePath()).entryInfoList(QDir::Files)) {
        if (file.completeBaseName() == base && !names.contains(file.fileName()))
            others << file.fileName();
    }
    if ((!existing.isEmpty() || !others.isEmpty()) && !confirm(existing, others))
        return {true, chosen.absolutePath(), {}};
    core::publishFiles(copies, true);
    return {false, chosen.absolutePath(), names};
}

} // namespace talvorin::jobs
