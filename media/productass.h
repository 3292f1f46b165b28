#pragma once

#include "core/spokenspan.h"
#include "media/mediacontext.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace talvorin::media {

// The subtitle files a save made beside its MP3.
struct Subtitles {
    QString ass;
    QString srt;
};

// The subtitle stage of a single-text save or a preview: times an SRT to the
// MP3 (of playingTime seconds) from the whole text and its requests' measured
// lengths, shows the
// suggested length, has ffmpeg turn it into an ASS of the same stem in 语音,
// then keeps the SRT beside it in the form a strict reader takes (keptSrt),
// sends kSubtitlesDone.
Subtitles productassText(const MediaContext &ctx, const QString &mp3Path, double playingTime,
                         const QString &text, const core::SpeechTimeline &timeline);
// The same for a segment save, one entry per clip timed by its own duration.
Subtitles productassClips(const MediaContext &ctx, const QString &mp3Path,
                          const QStringList &clipTexts, const QList<double> &clipDurations);

} // namespace talvorin::media
