/*
 * Reads subtitle files into cues that can be compared with ==. Both parsers pass their time labels
 * through centiseconds, so SRT and ASS cues share one unit.
 */
#include "support/subtitlecues.h"

#include <QRegularExpression>
#include <QStringList>

namespace talvorin::testsupport {

int centiseconds(const QString &label) {
    // SRT "HH:MM:SS,mmm" or ASS "H:MM:SS.cc"
    const auto m = QRegularExpression("(\\d+):(\\d\\d):(\\d\\d)[,.](\\d+)").match(label);
    // Three digits are milliseconds and lose their last one: "00:01:02,345" gives 62 * 100 + 34 =
    // 6234. Two digits are centiseconds already. A label that does not match gives 0.
    const int fraction =
        m.captured(4).size() == 3 ? m.captured(4).toInt() / 10 : m.captured(4).toInt();
    return ((m.captured(1).toInt() * 60 + m.captured(2).toInt()) * 60 + m.captured(3).toInt()) *
               100 +
           fraction;
}

namespace {
QString withoutOuterLineBreaks(QString text) {
    while (text.startsWith('\n'))
        text.remove(0, 1);
    while (text.endsWith('\n'))
        text.chop(1);
    return text;
}
} // namespace

// An entry's text runs from its time line to the number line of the next
// entry. ffmpeg drops the line breaks around it and entries with no text.
QList<Cue> srtCues(const QString &srt) {
    const QStringList lines = srt.split('\n');
    const QRegularExpression timing("^\\d\\d:\\d\\d:\\d\\d,\\d{3} --> ");
    QList<int> timingLines;
    for (int i = 0; i < lines.size(); ++i) {
        if (timing.match(lines[i]).hasMatch())
            timingLines << i;
    }
    QList<Cue> cues;
    for (int k = 0; k < timingLines.size(); ++k) {
        const int first = timingLines[k] + 1;
        // One past the last text line. Stopping one line before the next time line leaves out that
        // entry's number; the last entry runs to the end of the file.
        const int last = k + 1 < timingLines.size() ? timingLines[k + 1] - 1 : lines.size();
        const QString text = withoutOuterLineBreaks(lines.mid(first, last - first).join('\n'));
        if (text.isEmpty())
            continue;
        const QStringList times = lines[timingLines[k]].split(" --> ");
        cues << Cue{centiseconds(times[0]), centiseconds(times[1]), text};
    }
    return cues;
}

QList<Cue> assCues(const QString &ass) {
    QList<Cue> cues;
    for (const QString &line : ass.split('\n')) {
        if (!line.startsWith("Dialogue:"))
            continue;
        // Past the "Dialogue:" prefix, fields 1 and 2 are the start and end, and the text begins
        // at field 9. It may contain commas itself, so the remaining pieces are joined again.
        const QStringList f = line.mid(9).split(',');
        cues << Cue{centiseconds(f[1]), centiseconds(f[2]),
                    f.mid(9).join(',').trimmed().replace("\\N", "\n")};
    }
    return cues;
}

} // namespace talvorin::testsupport
