/*
 * Turns subtitle cues into an ASS script fitted to one video frame, and reads the Dialogue lines
 * of such a script back into cues. Font size, side margins and line width are all derived from the
 * frame and the style, so the width at which lines are broken agrees with the margins and font
 * written in the style line. Reading takes line breaks out of the text, which lets the same cues
 * be broken afresh for a frame of another shape.
 */
#include "media/styledass.h"

#include "media/subtitlelayout.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>
#include <cmath>

namespace talvorin::media {

namespace {

// Side margins, of the frame's width.
const double kSideMargin = 0.05;
// The outline's thickness as a share of the font size.
const double kOutlineShare = 0.06;
// The width of a CJK character in the font, as a share of the font size; a
// little over the em so that a line never reaches the margins.
const double kEmShare = 1.02;

// Gives 62.5 for "0:01:02.50". A label without exactly three parts counts as 0, and so does a part
// that is not a number.
double seconds(const QString &label) {
    const QStringList parts = label.trimmed().split(':');
    if (parts.size() != 3)
        return 0;
    return parts[0].toDouble() * 3600 + parts[1].toDouble() * 60 + parts[2].toDouble();
}

QString label(double seconds) {
    const long long cs = std::llround(seconds * 100);
    return QString("%1:%2:%3.%4")
        .arg(cs / 360000)
        .arg(cs / 6000 % 60, 2, 10, QChar('0'))
        .arg(cs / 100 % 60, 2, 10, QChar('0'))
        .arg(cs % 100, 2, 10, QChar('0'));
}

// &HAABBGGRR, opaque.
QString assColour(const Rgb &c) {
    // Blue goes first: red 255, green 128, blue 0 gives &H000080FF.
    return QString("&H00%1%2%3")
        .arg(c.blue, 2, 16, QChar('0'))
        .arg(c.green, 2, 16, QChar('0'))
        .arg(c.red, 2, 16, QChar('0'))
        .toUpper();
}

// The shorter side keeps the size equal in both orientations: 5.5 percent of 1920x1080 or
// 1080x1920 is 59.4 pixels.
double fontPixels(const QSize &frame, const SubtitleStyle &style) {
    return std::min(frame.width(), frame.height()) * style.sizePercent / 100.0;
}

int sideMargin(const QSize &frame) {
    return static_cast<int>(std::lround(frame.width() * kSideMargin));
}

// ASS numbers positions like a numeric keypad; 8, 5 and 2 are its centre column.
int alignment(SubtitlePosition position) {
    switch (position) {
    case SubtitlePosition::Top:
        return 8;
    case SubtitlePosition::Middle:
        return 5;
    case SubtitlePosition::Bottom:
        break;
    }
    return 2;
}

} // namespace

std::optional<Rgb> parseRgb(const QString &text) {
    static const QRegularExpression form(QStringLiteral("^#?([0-9A-Fa-f]{6})$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const uint value = match.captured(1).toUInt(nullptr, 16);
    return Rgb{int(value >> 16 & 0xFF), int(value >> 8 & 0xFF), int(value & 0xFF)};
}

QString rgbText(const Rgb &colour) {
    return QString::asprintf("#%02X%02X%02X", colour.red, colour.green, colour.blue);
}

QList<AssCue> readAssCues(const QString &ass) {
    QList<AssCue> cues;
    static const QRegularExpression breaks(QStringLiteral("\\\\[Nn]"));
    for (const QString &line : ass.split('\n')) {
        if (!line.startsWith(QLatin1String("Dialogue:")))
            continue;
        // Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text:
        // the text is everything after the ninth comma.
        const QStringList fields = line.mid(9).split(',');
        // Fewer than ten fields means there is no text field, so the line is skipped.
        if (fields.size() < 10)
            continue;
        // Commas within the text were split too; joining the rest puts them back.
        QString text = fields.mid(9).join(',');
        text.remove('\r');
        cues << AssCue{seconds(fields[1]), seconds(fields[2]), text.replace(breaks, QString())};
    }
    return cues;
}

double subtitleLineEms(const QSize &frame, const SubtitleStyle &style) {
    // For 1920x1080 at 5.5 percent the margins are 96 pixels each, leaving 1728 / (59.4 * 1.02),
    // about 28.5 ems. The font size is a divisor, so the frame and size percent must be above
    // zero.
    return (frame.width() - 2 * sideMargin(frame)) / (fontPixels(frame, style) * kEmShare);
}

QString styledAss(const QList<AssCue> &cues, const QSize &frame, const SubtitleStyle &style) {
    const int width = frame.width();
    const int height = frame.height();
    const double fontSize = fontPixels(frame, style);
    const int side = sideMargin(frame);
    const int edge = static_cast<int>(std::lround(height * style.marginPercent / 100));
    const double lineEms = subtitleLineEms(frame, style);

    QString out;
    QTextStream s(&out);
    s << "[Script Info]\n"
      << "ScriptType: v4.00+\n"
      << "PlayResX: " << width << "\n"
      << "PlayResY: " << height
      << "\n"
      // The lines are broken here, for this frame; libass must not rewrap them.
      << "WrapStyle: 2\n"
      << "ScaledBorderAndShadow: yes\n\n"
      << "[V4+ Styles]\n"
      << "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
         "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
         "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
      << "Style: Default," << style.font << "," << QString::number(fontSize, 'f', 1) << ","
      << assColour(style.colour) << "," << assColour(style.colour) << ","
      << assColour(style.outlineColour) << "," << assColour(style.outlineColour)
      << ",0,0,0,0,100,100,0,0,1," << QString::number(fontSize * kOutlineShare, 'f', 1) << ",0,"
      << alignment(style.position) << "," << side << "," << side << "," << edge << ",1\n\n"
      << "[Events]\n"
      << "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    // A cue too long for two lines comes back as several, each written as its own Dialogue line.
    // Neighbours share the same boundary value, so their labels meet without gap or overlap.
    for (const AssCue &cue : cues) {
        for (const ShownCue &shown : layOutCue(cue.text, cue.start, cue.end, lineEms))
            s << "Dialogue: 0," << label(shown.start) << "," << label(shown.end)
              << ",Default,,0,0,0,," << shown.lines.join("\\N") << "\n";
    }
    s.flush();
    return out;
}

} // namespace talvorin::media
