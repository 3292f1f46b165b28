#pragma once

#include "jobcontext.h"
#include "jobinputs.h"
#include "jobresult.h"

#include <QString>
#include <QStringList>

// The speech and the subtitles a merge takes from 语音: the newest MP3 by
// name and the ASS of the same stem.
struct MergeSources {
    QString speech;
    QString subtitles;
};
// Throws JobFailure when 语音 is missing, holds no MP3, or has no ASS for the
// newest one.
MergeSources pickMergeSources(const QString &speechFolder);

// ffmpeg copies final.mp4's picture and puts finalx.mp3 under it as AAC,
// writing outputy.mp4.
QStringList newSoundArguments();

// The video merge: the chosen MP4 (or, with none chosen, the chosen
// background) with the newest subtitles burnt in and the newest speech as its
// only sound, in 视频/含字幕视频.mp4, as long as the speech. An earlier result
// stays until the new one is complete; returns it. Throws JobFailure at a
// failure (SubtitlesUnreadable when the ASS holds no cue to burn in).
JobResult mergevsa(const JobContext &ctx, const JobInputs &inputs);
