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

// The text without control characters other than line breaks and tabs (NUL,
// ESC, BEL… as an imported file may hold them): no service reads them and no
// subtitle shows them.
QString withoutControlCharacters(const QString &text);
// The inputs with every text (the editor's and each segment's) so cleaned.
JobInputs readableInputs(JobInputs inputs);
