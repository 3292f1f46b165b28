#pragma once

#include "core/sleeper.h"

#include <QList>
#include <QString>
#include <QVector>

namespace talvorin::media {

// Where the breaks of one request fall in its speech, measured as levels
// (dBFS) of successive windows of windowSeconds. A break is a place in the
// text where a speaker pauses (a sentence end, a mark between clauses); each
// is given, in order, as the share (0 to 1) of the request's spoken
// characters said before it. The breaks are matched in order to the pauses of
// the speech, a pause at most once, each near where its share puts it: as
// many as can be, the longer pause winning, the time between two matched
// breaks as near as can be to what their shares give it. A matched break lies
// in the middle of its pause; one that no pause fits is placed by character
// share between the matched breaks around it, or the speech's first and last
// sound. Gives one time per break, in seconds, ascending.
QList<double> breakTimes(const QVector<float> &levels, double windowSeconds,
                         const QList<double> &breakShares);
// The same for a request's MP3, read with the job's pause (a stop ends it);
// throws JobFailure (MediaFailed).
QList<double> breakTimes(const QString &mp3Path, const QList<double> &breakShares,
                         const core::Sleeper &pause);

} // namespace talvorin::media
