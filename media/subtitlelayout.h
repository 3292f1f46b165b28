#pragma once

#include "core/linebreaks.h"
#include "core/textrules.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace talvorin::media {

// One cue as it is shown: at most maxLines lines, for a share of its time.
struct ShownCue {
    double start = 0;
    double end = 0;
    QStringList lines;
};
// Breaks the cue into lines (breakLines) and, where they need more than
// maxLines, shows them as consecutive cues whose times share the cue's time
// by spoken characters (letters and digits).
QList<ShownCue> layOutCue(const QString &text, double start, double end, double maxEms,
                          int maxLines = 2);

} // namespace talvorin::media
