#include "speechactivity.h"

#include "lentime.h"

#include <algorithm>

namespace {
// Short enough to find the edges of words, long enough to be a level.
const double kWindowSeconds = 0.01;
} // namespace

QList<TimeSpan> voicedSpans(const QVector<float> &levels, double windowSeconds, double minPause,
                            QuietLevel quiet) {
    QList<TimeSpan> spans;
    if (levels.isEmpty())
        return spans;
    const float loudest = *std::max_element(levels.begin(), levels.end());
    const float threshold = std::max(quiet.floorDb, loudest - quiet.underLoudestDb);
    for (int i = 0; i < levels.size(); ++i) {
        if (levels[i] <= threshold)
            continue;
        const double from = i * windowSeconds;
        const double to = (i + 1) * windowSeconds;
        if (!spans.isEmpty() && from - spans.last().to < minPause)
            spans.last().to = to;
        else
            spans << TimeSpan{from, to};
    }
    return spans;
}

QList<TimeSpan> voicedSpans(const QString &mp3Path, double minPause, const Sleeper &pause) {
    return voicedSpans(windowLevels(mp3Path, kWindowSeconds, pause), kWindowSeconds, minPause);
}
