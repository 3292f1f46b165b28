#pragma once

#include "mediacontext.h"
#include "spokenspan.h"

#include <QList>
#include <QString>
#include <QStringList>

// The subtitle stage of a single-text save or a preview: times an SRT to the
// MP3 from the whole text and its requests' measured lengths, shows the suggested length, has
// ffmpeg turn it into an ASS of the same stem in 语音 (the SRT stays beside it), sends
// kSubtitlesDone.
void productassText(const MediaContext &ctx, const QString &mp3Path, const QString &text,
                    const SpeechTimeline &timeline);
// The same for a segment save, one entry per clip timed by its own duration.
void productassClips(const MediaContext &ctx, const QString &mp3Path, const QStringList &clipTexts,
                     const QList<double> &clipDurations);
