#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <optional>

namespace talvorin::media {

enum class SubtitlePosition { Bottom, Middle, Top };

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};
// "#RRGGBB" (the "#" may be left out); nothing for any other text.
std::optional<Rgb> parseRgb(const QString &text);
// "#RRGGBB", as parseRgb reads it.
QString rgbText(const Rgb &colour);

// How burnt-in subtitles look, relative to the frame they are burnt into.
struct SubtitleStyle {
    // An installed font that has the Chinese glyphs.
    QString font = QStringLiteral("Noto Sans CJK SC");
    // Font size as a share (percent) of the frame's shorter side.
    double sizePercent = 5.5;
    Rgb colour{255, 255, 255};
    Rgb outlineColour{0, 0, 0};
    SubtitlePosition position = SubtitlePosition::Bottom;
    // Distance from the top or bottom edge, as a share (percent) of the
    // frame's height (unused in the middle).
    double marginPercent = 6;
};

// One Dialogue line of an ASS file: its times in seconds and its text with
// the line breaks (\N) taken out, as one run.
struct AssCue {
    double start = 0;
    double end = 0;
    QString text;
};
// The Dialogue lines of an ASS file, in order.
QList<AssCue> readAssCues(const QString &ass);

// How wide, in ems, a burnt-in line may be on the frame: its width within
// side margins of 5 %, at the style's font size.
double subtitleLineEms(const QSize &frame, const SubtitleStyle &style);

// An ASS script sized to the frame (its resolution is the frame's), with one
// style made of `style` and the cues broken anew into lines that fit the
// frame's width within side margins of 5 %, at most two lines a cue.
QString styledAss(const QList<AssCue> &cues, const QSize &frame, const SubtitleStyle &style);

} // namespace talvorin::media
