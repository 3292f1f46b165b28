#pragma once

#include "jobcontext.h"
#include "jobinputs.h"
#include "voicecatalog.h"

#include <QString>
#include <QStringList>

// Synthesises the chunks with the voice's own worker over runs of `divisor`,
// into dir/1.mp3, dir/2.mp3, ...; returns when every worker has ended.
void synthesiseChunks(const JobContext &ctx, const JobInputs &inputs, const QStringList &chunks,
                      const VoiceEntry &voice, int divisor, const QString &dir);

// Throws when a chunk that carries speech has no file after synthesis: joining
// what is there would silently drop part of the text.
void requireChunkFiles(const QStringList &chunks, const QString &dir);

// The 13-digit millisecond stamp that names a job's output, in 语音.
QString newOutputPath();
