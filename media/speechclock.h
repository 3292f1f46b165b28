#pragma once

#include "spokenspan.h"

#include <QString>
#include <vector>

// Where a position of the text falls in its speech: each measured request
// starts where the ones before it end, and shares its own playing time among
// its characters by spoken characters (letters and digits) only, so quotes,
// separators, spaces and line breaks take no time; a request the dictionary
// changed shares by the spoken characters of what it sent. The whole is stretched to
// the MP3's playing time; with no timeline (or one whose requests all
// measured nothing) the whole text is one request.
class SpeechClock {
public:
    SpeechClock(const QString &text, const SpeechTimeline &timeline, double playingTime);
    // Seconds from the start of the speech to the given UTF-16 position.
    double at(int position) const;

private:
    int spokenBetween(int from, int to) const { return spokenBefore_[to] - spokenBefore_[from]; }
    // The share of the span's time spoken before the position inside it.
    double shareBefore(const SpokenSpan &span, int position) const;

    SpeechTimeline timeline_;
    double scale_ = 1;
    // Spoken characters before each UTF-16 position.
    std::vector<int> spokenBefore_;
};
