#pragma once

#include <QList>
#include <QString>

struct SegmentRow {
    QString text;
    QString voiceLabel;
    QString speedLabel;
    QString pitchLabel;
    QString pauseLabel;
};

// The window's inputs as they stood when a job was started; the job owns
// this copy and never reads a widget.
struct JobInputs {
    QString text;
    QString voiceLabel;
    QString speedLabel;
    QString pitchLabel;
    QString mode;
    QList<SegmentRow> segmentRows;
    QString musicPath;
    QString videoPath;
};
