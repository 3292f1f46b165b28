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
// commas and doubled quotes): a header line (text,voice,speed,pitch,pause or
// the table's Chinese column names), then text, voice, speed, pitch and pause
// in whole seconds 0-3 per row. An empty voice, speed or pitch takes the given
// default; names may be shortened as on the command line. Throws
// SegmentsError naming the line: for a first line that is no header, a text
// holding a line break, a bad value.
QList<SegmentRow> readSegmentsCsv(const QString &csv, const QString &voiceLabel,
                                  const QString &speedLabel, const QString &pitchLabel);
