#pragma once

#include "jobs/jobinputs.h"
#include "jobs/projectfile.h"

#include <QList>
#include <QStringList>

class QTableWidget;

namespace talvorin::app {

// Header labels in song 8 pt bold, black, left and vertically centred.
void setSegmentHeaders(QTableWidget *table);
// Boxes (at their first items) for the rows that have none yet: the control
// row's when it is new, and the new segment row's. Rows already there keep
// their choices.
void addSegmentBoxes(QTableWidget *table);
// The segment rows, with the control row's "follow row 2" choices applied.
QList<jobs::SegmentRow> readSegmentTable(const QTableWidget *table);
// The table as it shows: the control row's choices and every row's own.
jobs::SegmentTable segmentTableOf(const QTableWidget *table);
// Shows the table in place of what was there (the headers stay).
void showSegmentTable(QTableWidget *table, const jobs::SegmentTable &contents);

} // namespace talvorin::app
