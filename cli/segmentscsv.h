#pragma once

#include "jobinputs.h"

#include <QList>
#include <QString>
#include <stdexcept>

// A segments table that cannot be read; the message is plain Chinese.
class SegmentsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The rows of a segments CSV (RFC 4180: fields in double quotes may hold
// commas, quotes doubled and line breaks): a header line, then text, voice,
// speed, pitch and pause in whole seconds 0-3 per row. An empty voice, speed
// or pitch takes the given default; names may be shortened as on the command
// line. Throws SegmentsError naming the line.
QList<SegmentRow> readSegmentsCsv(const QString &csv, const QString &voiceLabel,
                                  const QString &speedLabel, const QString &pitchLabel);
