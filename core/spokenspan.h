#pragma once

#include <QList>
#include <QString>
#include <vector>

namespace talvorin::core {

// A stretch of a job's text, in UTF-16 positions of that text, and how long
// its speech plays: what one request to a service came back with, measured.
struct SpokenSpan {
    int from = 0;
    int length = 0;
    double seconds = 0;
    // Spoken characters of the text as sent before each position of the
    // stretch, from its start (length + 1 values), when the dictionary changed
    // what was sent; empty when it was sent as written.
    QList<double> spokenWeights;
};
using SpeechTimeline = QList<SpokenSpan>;

// The spoken characters (letters and digits) of a text before each of its
// UTF-16 positions; a character beyond the BMP counts at its first unit.
class SpokenCount {
public:
    explicit SpokenCount(const QString &text);
    int between(int from, int to) const { return before_[to] - before_[from]; }

private:
    std::vector<int> before_;
};

// The share (0 to 1) of the span's time spoken before a position inside it:
// by what was sent when the dictionary changed it, else by the spoken
// characters of the text (spoken: counted over the text the span's positions
// count in), else, with none, by characters.
double shareBefore(const SpokenSpan &span, const SpokenCount &spoken, int position);
// The same for several positions, counted over text.
QList<double> spokenShares(const SpokenSpan &span, const QString &text,
                           const QList<int> &positions);
// The span cut at the given positions (ascending, inside it), each piece
// lasting from one of the times (seconds from the span's start, one per
// position) to the next.
SpeechTimeline cutSpan(const SpokenSpan &span, const QList<int> &positions,
                       const QList<double> &times);

} // namespace talvorin::core
