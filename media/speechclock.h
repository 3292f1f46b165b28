#pragma once

#include "core/spokenspan.h"

#include <QString>

namespace talvorin::media {

// Where a position of the text falls in its speech: each measured request
// starts where the ones before it end, and shares its own playing time among
// its characters by spoken characters (letters and digits) only, so quotes,
// separators, spaces and line breaks take no time; a request the dictionary
// changed shares by the spoken characters of what it sent. The whole is stretched to
// the MP3's playing time; with no timeline (or one whose requests all
// measured nothing) the whole text is one request.
class SpeechClock {
public:
    SpeechClock(const QString &text, const core::SpeechTimeline &timeline, double playingTime);
    // Seconds from the start of the speech to the given UTF-16 position.
    double at(int position) const;

private:
    core::SpeechTimeline timeline_;
    double scale_ = 1;
    core::SpokenCount spoken_;
};

} // namespace talvorin::media
