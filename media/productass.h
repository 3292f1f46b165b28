#pragma once

#include "mediacontext.h"

#include <QList>
#include <QString>
#include <QStringList>

// The subtitle stage: times an SRT to the MP3 (mode "1" from the whole text,
// mode "2" from the clips), shows the suggested length, has ffmpeg turn it
// into an ASS of the same stem beside the MP3, deletes the SRT, sends 90.
void productass(const MediaContext &ctx, const QString &mp3Path, const QString &mode,
                const QString &text, const QStringList &clipTexts = {},
                const QList<double> &clipDurations = {});
