#pragma once

#include "jobcontext.h"
#include "jobinputs.h"
#include "synthworkers.h"
#include "voicecatalog.h"

#include <QString>
#include <QStringList>

// What the workers of one job share: the settings, the job's speed and pitch,
// its progress, sleep and cancel flag, the failure notes, and ffmpeg to join
// the pieces of a chunk that went out as several requests.
SynthContext synthContext(const JobContext &ctx, const JobInputs &inputs, ChunkFailures *failures);

// Synthesises the chunks with the voice's own worker over runs of `divisor`,
// into dir/1.mp3, dir/2.mp3, ...; returns when every worker has ended.
void synthesiseChunks(const JobContext &ctx, const JobInputs &inputs, const QStringList &chunks,
                      const VoiceEntry &voice, int divisor, const QString &dir,
                      ChunkFailures *failures);

// Throws when a chunk that is not white space alone has no file after
// synthesis (joining what is there would silently drop part of the text): the
// failure its worker met, where it noted one.
void requireChunkFiles(const QStringList &chunks, const QString &dir,
                       const ChunkFailures &failures);

// Fails at once, before any folder is touched, when the text has nothing to speak.
void requireSpeakableText(const QString &text);

// One diagnostic line on standard output: the list as a compact JSON array.
void printList(const QStringList &list);

// The 13-digit millisecond stamp that names a job's output, in 语音.
QString newOutputPath();
