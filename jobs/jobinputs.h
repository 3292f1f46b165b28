#pragma once

#include "jobs/speechrequest.h"

#include <QList>
#include <QSize>
#include <QString>

namespace talvorin::jobs {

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

// The window's inputs as a save asks for them: the captions resolved to the
// voices the services take, the pause captions to seconds (the text and the
// segments as they are, the music path as chosen). The dictionary, the mix
// levels and the loudness are the caller's. Throws std::invalid_argument for
// a caption outside the tables.
SaveRequest saveRequestOf(const JobInputs &inputs);
// A segment table's rows as a save speaks them: each caption resolved, each
// pause in seconds. Throws std::invalid_argument as saveRequestOf does.
QList<SpeechRow> speechRowsOf(const QList<SegmentRow> &rows);
// The editor's text in the chosen voice, as a preview asks for it (in either
// mode).
PreviewRequest previewRequestOf(const JobInputs &inputs);

} // namespace talvorin::jobs
