#include "speechclock.h"

#include "subtitlelayout.h"

#include <algorithm>

SpeechClock::SpeechClock(const QString &text, const SpeechTimeline &timeline, double playingTime)
    : timeline_(timeline), spokenBefore_(text.size() + 1, 0) {
    for (int i = 0; i < text.size(); ++i) {
        // A character beyond the BMP counts at its first UTF-16 unit.
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const uint c = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        spokenBefore_[i + 1] = spokenBefore_[i] + (isSpokenCharacter(c) ? 1 : 0);
    }
    double measured = 0;
    for (const SpokenSpan &span : timeline_)
        measured += span.seconds;
    // Requests that all measured nothing say nothing of where the speech
    // lies: the whole text shares the playing time, as with no timeline.
    if (measured <= 0) {
        timeline_ = {SpokenSpan{0, static_cast<int>(text.size()), playingTime, {}}};
        measured = playingTime;
    }
    scale_ = measured > 0 ? playingTime / measured : 0;
    for (SpokenSpan &span : timeline_) {
        span.from = std::clamp(span.from, 0, static_cast<int>(text.size()));
        span.length = std::clamp(span.length, 0, static_cast<int>(text.size()) - span.from);
    }
}

double SpeechClock::at(int position) const {
    double elapsed = 0;
    for (const SpokenSpan &span : timeline_) {
        if (position <= span.from)
            break;
        if (position < span.from + span.length)
            return scale_ * (elapsed + span.seconds * shareBefore(span, position));
        elapsed += span.seconds;
    }
    return scale_ * elapsed;
}

double SpeechClock::shareBefore(const SpokenSpan &span, int position) const {
    const int offset = position - span.from;
    if (span.spokenWeights.size() == span.length + 1 && span.spokenWeights.last() > 0)
        return span.spokenWeights[offset] / span.spokenWeights.last();
    const int spoken = spokenBetween(span.from, span.from + span.length);
    // A request without letters or digits shares by characters.
    return spoken > 0 ? double(spokenBetween(span.from, position)) / spoken
                      : double(offset) / span.length;
}
