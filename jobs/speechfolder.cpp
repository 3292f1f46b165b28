/*
 * Finds speech files by name and pairs them with the files sharing their stem. pickMergeSources
 * throws when a merge lacks something, while newestSpeech gives an empty path, which exportOf
 * turns into an empty request.
 */
#include "jobs/speechfolder.h"

#include "core/jobfailure.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace talvorin::jobs {

MergeSources pickMergeSources(const QString &speechFolder) {
    const QDir folder(speechFolder);
    if (!folder.exists())
        throw core::JobFailure(core::FailureKind::NoSpeechToMerge, "there is no folder 语音");
    QString speech;
    // Names come in ascending order and each match replaces the last, so the highest name wins.
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name)) {
        if (name.contains(".mp3") && !name.contains(".ass"))
            speech = name;
    }
    if (speech.isEmpty())
        throw core::JobFailure(core::FailureKind::NoSpeechToMerge, "语音 holds no MP3");
    // Cutting at the last ".mp3" keeps dots within the stem: "a.b.mp3" needs "a.b.ass".
    const QString subtitles = speech.left(speech.lastIndexOf(".mp3")) + ".ass";
    if (!folder.exists(subtitles))
        throw core::JobFailure(core::FailureKind::NoSubtitlesForSpeech,
                               "语音 has no " + subtitles.toStdString() + " for " +
                                   speech.toStdString());
    return {folder.filePath(speech), folder.filePath(subtitles)};
}

QString newestSpeech(const core::WorkLayout &work) {
    const QStringList speeches =
        QDir(work.speech()).entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name);
    return speeches.isEmpty() ? QString() : work.speech() + "/" + speeches.last();
}

ExportRequest exportOf(const core::WorkLayout &work, const QString &speech) {
    ExportRequest request;
    if (speech.isEmpty())
        return request;
    const QFileInfo mp3(speech);
    // The subtitle paths are built from the stem without checking that the files exist.
    const QString stem = mp3.path() + "/" + mp3.completeBaseName();
    request.speech = speech;
    request.subtitles = stem + ".ass";
    request.srt = stem + ".srt";
    const QFileInfo video(work.mergedVideo());
    // Equal times count as a match; a video from 10:00 is left out for speech from 10:05.
    if (video.isFile() && video.lastModified() >= mp3.lastModified())
        request.video = video.filePath();
    return request;
}

} // namespace talvorin::jobs
