#pragma once

#include "jobinputs.h"

#include <QList>
#include <QStringList>

class QTableWidget;

QStringList pauseLabels();

// Header labels in song 8 pt bold, black, left and vertically centred.
void setSegmentHeaders(QTableWidget *table);
// New boxes for every segment row (each back at its first item) and new
// control boxes for row 0.
void rebuildSegmentBoxes(QTableWidget *table);
// The segment rows, with the control row's "follow row 2" choices applied.
QList<SegmentRow> readSegmentTable(const QTableWidget *table);
