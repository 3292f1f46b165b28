#pragma once

#include "mediacontext.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Number of entries in the folder whose suffix is exactly ".mp3".
int countMp3(const QString &folder);
// The files 1.mp3, 2.mp3, … of the folder in the order of their numbers; a
// chunk with nothing to speak leaves a gap.
QStringList numberedMp3(const QString &folder);
// "-i" per input, the concat filter graph, "-map" "[a]", the output.
QStringList concatArguments(const QStringList &inputs, const QString &outputPath);
// Joins the MP3 files, in order, into the output path with one ffmpeg run,
// and waits until the output is complete; step runs as the output grows.
void joinMp3Files(const MediaContext &ctx, const QStringList &inputs, const QString &outputPath,
                  const std::function<void()> &step = nullptr);
// Says 正在拼接音频, joins the folder's numberedMp3 files into
// the output path, moving the bar up to kJoinEnd as the output grows, and
// returns each input's playing time. Throws JobFailure when an input cannot
// be read or ffmpeg fails.
QList<double> concatChunks(const MediaContext &ctx, const QString &folder,
                           const QString &outputPath);
