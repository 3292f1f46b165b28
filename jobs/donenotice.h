#pragma once

#include "media/burnin.h"

#include <QString>

namespace talvorin::jobs {

// How a job that succeeded ended, for the front end to put into words.
struct DoneNotice {
    enum class Job { Saved, Merged };
    Job job = Job::Saved;
    // The file made: the saved MP3, the merged video.
    QString file;
    // A save: how long its speech plays, in seconds.
    double seconds = 0;
    // A merge: what its picture was made from, and how footage came to last
    // as long as the speech.
    media::PictureSource::Kind picture = media::PictureSource::Kind::Video;
    media::LengthFit fit = media::LengthFit::AsIs;
};

} // namespace talvorin::jobs
