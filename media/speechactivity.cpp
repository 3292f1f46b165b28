#include "media/speechactivity.h"

#include "media/lentime.h"

#include <algorithm>
#include <cmath>

namespace talvorin::media {

namespace {
// Short enough to find the edges of words, long enough to be a level.
const double kWindowSeconds = 0.01;
} // namespace

QVector<float> windowLevelsOf(const float *mono, size_t frames, long rate, double windowSeconds) {
    // Windows start at whole samples nearest their times, so that a window
    // count is a time however the rate divides.
    const double window = std::max(1.0, windowSeconds * rate);
    QVector<float> levels;
    for (qint64 k = 0;; ++k) {
        const size_t from = static_cast<size_t>(std::llround(k * window));
        const size_t to = static_cast<size_t>(std::llround((k + 1) * window));
        if (to > frames)
            break;
        double sum = 0;
        for (size_t i = from; i < to; ++i)
            sum += double(mono[i]) * mono[i];
        levels << static_cast<float>(sum > 0 ? 10 * std::log10(sum / (to - from)) : -200);
    }
    return levels;
}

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

QList<TimeSpan> voicedSpans(const QString &mp3Path, double minPause, const core::Sleeper &pause) {
    return voicedSpans(windowLevels(mp3Path, kWindowSeconds, pause), kWindowSeconds, minPause);
}

} // namespace talvorin::media
