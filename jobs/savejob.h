#pragma once

#include "jobcontext.h"
#include "jobinputs.h"

#include <QPair>
#include <QString>

// Texts of this many characters or more are cut into several chunks.
constexpr int kLongTextThreshold = 500;

// The save job: resets the work folders, synthesises, assembles one MP3 in
// 语音 with its ASS, mixes music when one was chosen. Throws at a failure.
void mainx(const JobContext &ctx, const JobInputs &inputs);
// Stages from input to subtitles; returns (chunk count, output path).
QPair<int, QString> productmain(const JobContext &ctx, const JobInputs &inputs,
                                const QString &chunkDir, const QString &clipDir);
