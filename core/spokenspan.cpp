/*
 * Turns positions in a text into shares of speaking time, and cuts a timed span at such positions.
 * SpokenCount holds running totals, so the count of a range costs one subtraction. spokenShares
 * builds that count once and asks shareBefore for each position. cutSpan needs no count, as its
 * caller hands in the times.
 */
#include "core/spokenspan.h"

#include "core/textrules.h"

#include <algorithm>

namespace talvorin::core {

SpokenCount::SpokenCount(const QString &text) : before_(text.size() + 1, 0) {
    for (int i = 0; i < text.size(); ++i) {
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        // The low half is then looked up alone; a surrogate is no letter, so the pair counts once.
        const uint c = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        before_[i + 1] = before_[i] + (isSpokenCharacter(c) ? 1 : 0);
    }
}

double shareBefore(const SpokenSpan &span, const SpokenCount &spoken, int position) {
    // A position outside the span is pulled to its nearer end, which also keeps the index into the
    // weights valid.
    const int offset = std::clamp(position - span.from, 0, span.length);
    if (span.spokenWeights.size() == span.length + 1 && span.spokenWeights.last() > 0)
        return span.spokenWeights[offset] / span.spokenWeights.last();
    const int total = spoken.between(span.from, span.from + span.length);
    if (total > 0)
        return double(spoken.between(span.from, span.from + offset)) / total;
    return span.length > 0 ? double(offset) / span.length : 0;
}

QList<double> spokenShares(const SpokenSpan &span, const QString &text,
                           const QList<int> &positions) {
    const SpokenCount spoken(text);
    QList<double> shares;
    for (const int position : positions)
        shares << shareBefore(span, spoken, position);
    return shares;
}

SpeechTimeline cutSpan(const SpokenSpan &span, const QList<int> &positions,
                       const QList<double> &times) {
    SpeechTimeline pieces;
    int from = span.from;
    double start = 0;
    for (int k = 0; k <= positions.size(); ++k) {
        const int to = k < positions.size() ? positions[k] : span.from + span.length;
        const double end = k < times.size() ? times[k] : span.seconds;
        SpokenSpan piece{from, to - from, std::max(0.0, end - start), {}};
        if (span.spokenWeights.size() == span.length + 1) {
            // Weights restart at 0 in each piece, and the cut's own value goes to both sides: 0,
            // 1, 3, 4 cut at offset 2 give 0, 1, 3 and 0, 1.
            const double base = span.spokenWeights[from - span.from];
            for (int i = from; i <= to; ++i)
                piece.spokenWeights << span.spokenWeights[i - span.from] - base;
        }
        pieces << piece;
        from = to;
        // Never moves back, so a time earlier than the last one gives a piece of 0 seconds.
        start = std::max(start, end);
    }
    return pieces;
}

} // namespace talvorin::core
