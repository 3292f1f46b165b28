/*
 * Splits a cue that needs too many lines into consecutive screens, dividing its time by how much
 * each has to speak.
 */
#include "media/subtitlelayout.h"

namespace talvorin::media {

QList<ShownCue> layOutCue(const QString &text, double start, double end, double maxEms,
                          int maxLines) {
    const QStringList lines = core::breakLines(text, maxEms);
    if (lines.size() <= maxLines)
        return {ShownCue{start, end, lines}};
    QList<QStringList> screens;
    for (int i = 0; i < lines.size(); i += maxLines)
        screens << lines.mid(i, maxLines);
    QList<int> weights;
    int total = 0;
    for (const QStringList &screen : screens) {
        weights << core::spokenCharacters(screen.join(QString()));
        total += weights.last();
    }
    QList<ShownCue> shown;
    double at = start;
    for (int i = 0; i < screens.size(); ++i) {
        // Screens with nothing to speak share equally when nothing is spoken.
        const double share = total > 0 ? double(weights[i]) / total : 1.0 / screens.size();
        // With weights 20 and 10, a cue from 0 to 6 seconds changes screen at 4. The last screen
        // takes the end itself, so rounding in the sums cannot shift it.
        const double next = i + 1 == screens.size() ? end : at + (end - start) * share;
        shown << ShownCue{at, next, screens[i]};
        at = next;
    }
    return shown;
}

} // namespace talvorin::media
