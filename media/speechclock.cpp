#include "media/speechclock.h"

#include <algorithm>

namespace talvorin::media {

SpeechClock::SpeechClock(const QString &text, const core::SpeechTimeline &timeline,
                         double playingTime)
    : timeline_(timeline), spoken_(text) {
    double measured = 0;
    for (const core::SpokenSpan &span : timeline_)
        measured += span.seconds;
    // Requests that all measured nothing say nothing of where the speech
    // lies: the whole text shares the playing time, as with no timeline.
    if (measured <= 0) {
        timeline_ = {core::SpokenSpan{0, static_cast<int>(text.size()), playingTime, {}}};
        measured = playingTime;
    }
    scale_ = measured > 0 ? playingTime / measured : 0;
    for (core::SpokenSpan &span : timeline_) {
        span.from = std::clamp(span.from, 0, static_cast<int>(text.size()));
        span.length = std::clamp(span.length, 0, static_cast<int>(text.size()) - span.from);
    }
}

double SpeechClock::at(int position) const {
    double elapsed = 0;
    for (const core::SpokenSpan &span : timeline_) {
        if (position <= span.from)
            break;
        if (position < span.from + span.length)
            return scale_ * (elapsed + span.seconds * core::shareBefore(span, spoken_, position));
        elapsed += span.seconds;
    }
    return scale_ * elapsed;
}

} // namespace talvorin::media
