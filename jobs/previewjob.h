#pragma once

#include "jobs/jobcontext.h"
#include "jobs/speechrequest.h"

#include <QString>

namespace talvorin::jobs {

// Texts of this many characters or more are cut before the first chunk is taken.
constexpr int kPreviewCutThreshold = 30;

// The read-aloud preview: synthesises the first chunk of the editor text,
// writes the ASS of the whole text in 语音, moves the MP3 to cache1 and hands
// it to the player; returns the played file. Throws at a failure.
PreviewResult langdu(const JobContext &ctx, const PreviewRequest &request);
// Stages from input to subtitles; returns the output path in 语音.
QString productmain1(const JobContext &ctx, const PreviewRequest &request, const QString &chunkDir);

} // namespace talvorin::jobs
