#include "jobs/addmusic.h"

#include "core/progressplan.h"
#include "core/workfolders.h"
#include "media/musicbed.h"

#include <QFile>
#include <QFileInfo>

void addmusic(const JobContext &ctx, const PublishedSpeech &speech, const QString &musicPath,
              const MixLevels &levels, const LoudnessTarget &loudness) {
    const MediaContext &media = ctx.media;
    media.stage(JobStage::MixingMusic);
    resetFolder(media.work.playCache());
    const QFileInfo output(speech.mp3);
    const QString alone = media.work.playCache() + "/" + output.fileName();
    const QString made = output.path() + "/." + output.completeBaseName() + ".mix.mp3";
    try {
        copyFile(speech.mp3, alone);
        mixWithMusic(media, speech.voice, musicPath, levels, loudness, made);
        publishChecked(ctx, loudness, made, speech.mp3);
    } catch (...) {
        // The speech alone stays where it is, in 语音.
        QFile::remove(alone);
        QFile::remove(made);
        throw;
    }
    media.runner->killffmpeg();
    media.progress->send(progressplan::kMusicDone);
}
