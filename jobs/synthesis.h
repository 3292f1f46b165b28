#pragma once

#include "jobcontext.h"
#include "jobinputs.h"
#include "synthworkers.h"
#include "voicecatalog.h"

#include <QString>
#include <QStringList>

// What the workers of one job share: the settings, its progress, sleep and
// cancel flag, the failure notes, and ffmpeg to join the pieces of a chunk
// that went out as several requests.
// Tells the stage 正在合成语音 k/n 段 as the n chunks get done.
SynthContext synthContext(const JobContext &ctx, int chunkCount, ChunkFailures *failures);

// Synthesises the chunks with the voice's own worker over runs of `divisor`,
// into dir/1.mp3, dir/2.mp3, ...; returns when every worker has ended.
void synthesiseChunks(const JobContext &ctx, const QStringList &chunks, const SynthVoice &voice,
                      int divisor, const QString &dir, ChunkFailures *failures);

// How a save or a preview turns its text into chunks and spreads them over
// worker threads.
struct ChunkRule {
    // Texts of this many characters or more are cut.
    int cutThreshold;
    QStringList (*cut)(const QString &);
    // The preview speaks the first chunk alone.
    bool firstChunkOnly;
    int jdDivisor;
    int baiduDivisor;
};

// The chunks of the text under the rule.
QStringList chunksOf(const QString &text, const ChunkRule &rule);
// The single-text stages from the text to one MP3 in 语音: the voice resolved,
// the text cut (kTextCut sent), the chunks synthesised into chunkDir, then
// moved (one) or joined (more) into a new stamped MP3. Returns its path.
QString speakText(const JobContext &ctx, const JobInputs &inputs, const QStringList &chunks,
                  const ChunkRule &rule, const QString &chunkDir);

// Throws when a chunk that is not white space alone has no file after
// synthesis (joining what is there would silently drop part of the text): the
// failure its worker met, where it noted one.
void requireChunkFiles(const QStringList &chunks, const QString &dir,
                       const ChunkFailures &failures);

// Fails at once, before any folder is touched, when the text has nothing to speak.
void requireSpeakableText(const QString &text);

// One diagnostic line on standard output: the list as a compact JSON array.
void printList(const QStringList &list);

// 语音/<13-digit millisecond stamp>.mp3 under the job's work root.
QString newOutputPath(const JobContext &ctx);
