#pragma once

#include <QList>
#include <QSize>
#include <QString>

struct SegmentRow {
    QString text;
    QString voiceLabel;
    QString speedLabel;
    QString pitchLabel;
    QString pauseLabel;
};

// Single text: the editor with one voice. Segments: the table, each row with
// its own voice, speed, pitch and pause.
enum class InputMode { SingleText, Segments };

// A background a merge makes its picture from when no video is chosen: a
// picture file or a colour ("#RRGGBB"), at a size.
struct BackgroundChoice {
    QString picture;
    QString colour;
    QSize size{1080, 1920};
    bool chosen() const { return !picture.isEmpty() || !colour.isEmpty(); }
};

// The window's inputs as they stood when a job was started; the job owns
// this copy and never reads a widget.
struct JobInputs {
    QString text;
    QString voiceLabel;
    QString speedLabel;
    QString pitchLabel;
    InputMode mode = InputMode::SingleText;
    QList<SegmentRow> segmentRows;
    QString musicPath;
    QString videoPath;
    BackgroundChoice background;
};

// The text without control characters other than line breaks and tabs (NUL,
// ESC, BEL… as an imported file may hold them): no service reads them and no
// subtitle shows them.
QString withoutControlCharacters(const QString &text);
// The inputs with every text (the editor's and each segment's) so cleaned.
JobInputs readableInputs(JobInputs inputs);
