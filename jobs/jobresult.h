#pragma once

#include "jobfailure.h"

#include <QString>
#include <optional>

// What a job made, for the front end to show, play or copy; a path is empty
// where the job makes no such file.
struct JobResult {
    // A save: the MP3 in 语音 and its ASS and SRT.
    QString speech;
    QString subtitles;
    QString srt;
    // A preview: the MP3 the player was handed.
    QString playback;
    // A merge: 视频/含字幕视频.mp4.
    QString video;
    // A failure the job got past with its main result made (the music could
    // not be mixed, the speech is saved without it): the user is told.
    std::optional<JobFailure> warning;
};
