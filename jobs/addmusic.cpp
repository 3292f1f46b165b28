#include "jobs/addmusic.h"

#include "core/progressplan.h"
#include "core/workfolders.h"
#include "media/musicbed.h"

#include <QFile>
#include <QFileInfo>

namespace talvorin::jobs {

void addmusic(const JobContext &ctx, const PublishedSpeech &speech, const QString &musicPath,
              const media::MixLevels &levels, const media::LoudnessTarget &loudness) {
    const media::MediaContext &media = ctx.media;
    media.stage(core::JobStage::MixingMusic);
    core::resetFolder(media.work.playCache());
    const QFileInfo output(speech.mp3);
    const QString alone = media.work.playCache() + "/" + output.fileName();
    const QString made = output.path() + "/." + output.completeBaseName() + ".mix.mp3";
    try {
        core::copyFile(speech.mp3, alone);
        media::mixWithMusic(media, speech.voice, musicPath, levels, loudness, made);
        publishChecked(ctx, loudness, made, speech.mp3);
    } catch (...) {
        // The speech alone stays where it is, in 语音.
        QFile::remove(alone);
        QFile::remove(made);
        throw;
    }
    media.runner->killffmpeg();
    media.progress->send(core::progressplan::kMusicDone);
}

} // namespace talvorin::jobs
