#pragma once

#include "jobs/jobcontext.h"
#include "jobs/speechassembly.h"
#include "jobs/speechrequest.h"
#include "media/productass.h"

#include <QString>

namespace talvorin::jobs {

// Texts of this many characters or more are cut into several chunks.
constexpr int kLongTextThreshold = 500;

// The save job: resets the work folders, synthesises, assembles one MP3 in
// 语音 with its ASS and SRT, mixes music when one was asked for. Returns what
// it made; a mix that failed leaves the speech saved without music, with the
// failure as the result's warning. Throws at any other failure (and at a
// stop), the earlier save put back.
SaveResult mainx(const JobContext &ctx, const SaveRequest &request);

// What the stages from input to subtitles made.
struct MadeSpeech {
    // Chunks (single text) or rows (segments) synthesised.
    int chunks = 0;
    PublishedSpeech speech;
    media::Subtitles subtitles;
};
// Stages from input to subtitles, chunks into chunkDir and segment pieces
// into clipDir; keepPcm keeps the levelled voice for music.
MadeSpeech productmain(const JobContext &ctx, const SaveRequest &request, const QString &chunkDir,
                       const QString &clipDir, bool keepPcm);

} // namespace talvorin::jobs
