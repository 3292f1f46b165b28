#pragma once

#include "textrules.h"

#include <QList>
#include <QString>
#include <QStringList>

// Breaks a cue's text into lines no wider than maxEms (CJK ideographs, kana,
// hangul and full-width forms take a whole em, everything else about half): preferably after
// punctuation, never starting a line with closing punctuation nor ending one
// with opening punctuation, never inside a Latin word (a word wider than a
// line stands alone on its line). Spaces at a break are dropped.
QStringList breakLines(const QString &text, double maxEms);

// One cue as it is shown: at most maxLines lines, for a share of its time.
struct ShownCue {
    double start = 0;
    double end = 0;
    QStringList lines;
};
// Breaks the cue into lines and, where they need more than maxLines, shows
// them as consecutive cues whose times share the cue's time by spoken
// characters (letters and digits).
QList<ShownCue> layOutCue(const QString &text, double start, double end, double maxEms,
                          int maxLines = 2);
