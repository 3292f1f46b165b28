#pragma once

#include "core/worklayout.h"
#include "jobs/exportspeech.h"

#include <QString>

namespace talvorin::jobs {

// The window's rule for what a merge, 导出… and the style dialog take when it
// holds no save of its own: the newest speech in 语音. No job looks there
// itself; a front end fills its request by these.

// The speech and the subtitles a merge takes from 语音: the newest MP3 by
// name and the ASS of the same stem.
struct MergeSources {
    QString speech;
    QString subtitles;
};
// Throws JobFailure when 语音 is missing, holds no MP3, or has no ASS for the
// newest one.
MergeSources pickMergeSources(const QString &speechFolder);

// The newest MP3 of 语音 (13-digit stamps sort by name); empty when there is none.
QString newestSpeech(const core::WorkLayout &work);

// What 导出 copies of a speech in 语音 (none for an empty path): the MP3, the
// ASS and SRT beside it, and the merged video when it was made from that MP3
// (a merge takes the newest speech, so a video made no earlier than it is).
ExportRequest exportOf(const core::WorkLayout &work, const QString &speech);

} // namespace talvorin::jobs
