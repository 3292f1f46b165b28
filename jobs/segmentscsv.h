#pragma once

#include "jobs/jobinputs.h"

#include <QList>
#include <QString>
#include <stdexcept>

namespace talvorin::jobs {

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
// The rows as a segments CSV the reader takes back unchanged: the English
// header, then each row's text (quoted where it holds a comma, a quote or
// space at its ends), its voice, speed and pitch captions and its pause in
// seconds, with CR LF line ends as spreadsheets write them. Throws
// SegmentsError naming the row whose text holds a line break.
QString segmentsCsvText(const QList<SegmentRow> &rows);

} // namespace talvorin::jobs
