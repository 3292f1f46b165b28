#include "media/breaktimes.h"

#include "media/lentime.h"
#include "media/speechactivity.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace talvorin::media {

namespace {

const double kWindowSeconds = 0.01;
// A window this far under the loudest one is quiet: the voices' pauses keep
// some breath and reverberation, well above digital silence.
const QuietLevel kQuiet{32, -60};
// Shorter quiet stretches are the gaps between syllables, not pauses.
const double kMinPause = 0.06;
// How far from where its share puts it a break is looked for: shares by
// characters drift by a second or so over a request of a few hundred
// characters (digits, Latin words and quotes speak at other paces).
const double kNearSeconds = 3;
const double kNearShare = 0.15;
// What a break matched to a pause is worth, and what each second of its
// pause's length adds: as many breaks as can be find a pause, the longer
// pause winning.
const double kMatchWorth = 1;
const double kWorthPerPauseSecond = 2;
// What it costs when the time between two matched breaks differs from what
// their shares give it: the seconds off, over the square root of the seconds
// expected (a pace that wanders drifts with the root of the time). A matching
// shifted by a pause is off on both sides of the shift.
const double kCostOff = 3;
// Below this, expected times count as this much: a short clause's time is
// as uncertain as that of one of a few words.
const double kShortestExpected = 0.5;
// A matching skips at most this many breaks or pauses in a row (the end of
// the speech can always be reached).
const int kMostSkipped = 6;

// A place in the speech a break can be matched to: the middle of a pause,
// or the first or last sound.
struct Point {
    double time;
    double pauseLength;
};

// The sound's first onset, the middles of its quiet stretches, its last
// offset; empty for a sound that is quiet throughout.
std::vector<Point> pausePoints(const QVector<float> &levels, double windowSeconds) {
    const QList<TimeSpan> voiced = voicedSpans(levels, windowSeconds, kMinPause, kQuiet);
    std::vector<Point> points;
    if (voiced.isEmpty())
        return points;
    points.push_back({voiced.first().from, 0});
    for (int k = 0; k + 1 < voiced.size(); ++k)
        points.push_back(
            {(voiced[k].to + voiced[k + 1].from) / 2, voiced[k + 1].from - voiced[k].to});
    points.push_back({voiced.last().to, 0});
    return points;
}

// For each break, the point it is matched to (an index into points) or -1:
// the matching, in order and each point at most once, worth the most. The
// first and last points belong to shares 0 and 1.
std::vector<int> matchBreaks(const std::vector<double> &shares, const std::vector<Point> &points) {
    const int breaks = int(shares.size());
    const int count = int(points.size());
    const double start = points.front().time;
    const double speaking = points.back().time - start;
    const double near = std::max(kNearSeconds, kNearShare * speaking);
    // Shares with 0 and 1 around them; best[i][j]: the most a matching can
    // be worth that matches share i to point j.
    std::vector<double> at{0};
    at.insert(at.end(), shares.begin(), shares.end());
    at.push_back(1);
    const double none = -1e300;
    std::vector<std::vector<double>> best(breaks + 2, std::vector<double>(count, none));
    std::vector<std::vector<std::pair<int, int>>> from(breaks + 2,
                                                       std::vector<std::pair<int, int>>(count));
    best[0][0] = 0;
    for (int i = 1; i <= breaks + 1; ++i) {
        const bool end = i == breaks + 1;
        for (int j = end ? count - 1 : 1; j < (end ? count : count - 1); ++j) {
            const double expected = start + at[i] * speaking;
            if (!end && std::abs(points[j].time - expected) > near)
                continue;
            const double worth =
                end ? 0 : kMatchWorth + kWorthPerPauseSecond * points[j].pauseLength;
            for (int pi = end ? 0 : std::max(0, i - kMostSkipped - 1); pi < i; ++pi) {
                for (int pj = end ? 0 : std::max(0, j - kMostSkipped - 1); pj < j; ++pj) {
                    if (best[pi][pj] == none)
                        continue;
                    const double expectedTime = (at[i] - at[pi]) * speaking;
                    const double off = std::abs(points[j].time - points[pj].time - expectedTime) /
                                       std::sqrt(std::max(kShortestExpected, expectedTime));
                    const double total = best[pi][pj] + worth - kCostOff * off;
                    if (total > best[i][j]) {
                        best[i][j] = total;
                        from[i][j] = {pi, pj};
                    }
                }
            }
        }
    }
    std::vector<int> matched(breaks, -1);
    for (std::pair<int, int> step = from[breaks + 1][count - 1]; step.first > 0;
         step = from[step.first][step.second])
        matched[step.first - 1] = step.second;
    return matched;
}

} // namespace

QList<double> breakTimes(const QVector<float> &levels, double windowSeconds,
                         const QList<double> &breakShares) {
    std::vector<double> shares;
    for (const double share : breakShares)
        shares.push_back(std::clamp(share, 0.0, 1.0));
    const std::vector<Point> points = pausePoints(levels, windowSeconds);
    QList<double> times;
    if (points.empty()) {
        for (const double share : shares)
            times << share * levels.size() * windowSeconds;
        return times;
    }
    const std::vector<int> matched = matchBreaks(shares, points);

    // Matched breaks hold; the others are shared between the matched breaks
    // (or the first and last sound) around them.
    double fromShare = 0, fromTime = points.front().time;
    for (size_t i = 0; i < shares.size(); ++i) {
        if (matched[i] >= 0) {
            times << points[size_t(matched[i])].time;
            fromShare = shares[i];
            fromTime = times.last();
            continue;
        }
        size_t next = i + 1;
        while (next < shares.size() && matched[next] < 0)
            ++next;
        const bool last = next == shares.size();
        const double toShare = last ? 1.0 : shares[next];
        const double toTime = last ? points.back().time : points[size_t(matched[next])].time;
        times << (toShare > fromShare ? fromTime + (shares[i] - fromShare) / (toShare - fromShare) *
                                                       (toTime - fromTime)
                                      : fromTime);
    }
    return times;
}

QList<double> breakTimes(const QString &mp3Path, const QList<double> &breakShares,
                         const core::Sleeper &pause) {
    return breakTimes(windowLevels(mp3Path, kWindowSeconds, pause), kWindowSeconds, breakShares);
}

} // namespace talvorin::media
