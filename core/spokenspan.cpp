#include "spokenspan.h"

#include "textrules.h"

#include <algorithm>

QList<double> spokenShares(const SpokenSpan &span, const QString &text,
                           const QList<int> &positions) {
    const bool sentAsWritten = span.spokenWeights.size() != span.length + 1;
    const double total = sentAsWritten ? spokenCharacters(text.mid(span.from, span.length))
                                       : span.spokenWeights.last();
    QList<double> shares;
    for (const int position : positions) {
        const int offset = std::clamp(position - span.from, 0, span.length);
        const double before = sentAsWritten ? spokenCharacters(text.mid(span.from, offset))
                                            : span.spokenWeights[offset];
        shares << (total > 0 ? before / total : double(offset) / std::max(1, span.length));
    }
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
            const double base = span.spokenWeights[from - span.from];
            for (int i = from; i <= to; ++i)
                piece.spokenWeights << span.spokenWeights[i - span.from] - base;
        }
        pieces << piece;
        from = to;
        start = std::max(start, end);
    }
    return pieces;
}
