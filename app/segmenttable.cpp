/*
 * Fills, reads and rebuilds the table of spoken segments. Row 0 is the control row, whose boxes
 * choose for each column whether segments use their own value or that of "row 2", which is table
 * row 1. Segments start at table row 1, with text in column 0 and boxes in columns 1 to 4.
 * addSegmentBoxes supplies missing boxes, segmentTableOf copies the table's contents out and
 * showSegmentTable puts such contents back. A change in a voice box refreshes the pitch boxes,
 * since the voice decides whether pitch can be chosen.
 */
#include "app/segmenttable.h"

#include "app/windowtext.h"
#include "jobs/pausetable.h"
#include "tts/voicecatalog.h"

#include <QBrush>
#include <QComboBox>
#include <QFont>
#include <QTableWidget>

namespace talvorin::app {

namespace {

// These captions also carry the state: the control row's choice is read back by comparing the
// box's text with them.
const QString kDiffer = QStringLiteral("不一致");
const QString kFollow = QStringLiteral("全部与2一致");

QComboBox *makeBox(const QStringList &items) {
    auto *box = new QComboBox;
    box->setStyleSheet(QStringLiteral("QComboBox{margin:3px}"));
    box->addItems(items);
    box->setCurrentIndex(0);
    return box;
}

// An item wins over a box, and a cell with neither reads as empty.
QString cellValue(const QTableWidget *table, int row, int column) {
    if (const QTableWidgetItem *item = table->item(row, column))
        return item->text();
    if (column > 0) {
        if (const auto *box = qobject_cast<const QComboBox *>(table->cellWidget(row, column)))
            return box->currentText();
    }
    return QString();
}

// Each row's pitch box as the window's own, by the voice the row is spoken
// in (its own, or row 2's where the control row says so): greyed for a JD
// voice, which takes no pitch.
void updatePitchBoxes(const QTableWidget *table) {
    const bool followVoice = cellValue(table, 0, 1) == kFollow;
    for (int row = 1; row < table->rowCount(); ++row) {
        auto *pitch = qobject_cast<QComboBox *>(table->cellWidget(row, 3));
        if (!pitch)
            continue;
        // When the voice is followed, table row 1 decides for all: a JD voice there greys the
        // pitch box in row 3 whatever row 3's own voice is. An empty tip means pitch can be
        // chosen.
        const QString tip = windowPitchTip(cellValue(table, followVoice ? 1 : row, 1));
        pitch->setEnabled(tip.isEmpty());
        pitch->setToolTip(tip);
    }
}

// Refreshes all rows, because a change in row 0 or 1 can alter the voice the others are spoken in.
// The row's voice box must already be in place.
void watchVoice(QTableWidget *table, int row) {
    QObject::connect(qobject_cast<QComboBox *>(table->cellWidget(row, 1)),
                     &QComboBox::currentTextChanged, table, [table] { updatePitchBoxes(table); });
}

// The control row's boxes: each column's "follow row 2" choice.
void addControlBoxes(QTableWidget *table) {
    const QString tip = QStringLiteral("控制行：选“全部与2一致”时，每一行的%1都用第 2 行的；"
                                       "选“不一致”时各行用自己的");
    const QStringList what{"声音", "语速", "语调", "停顿"};
    // The control row is never spoken: its text cell takes no typing.
    auto *controlText = new QTableWidgetItem;
    controlText->setFlags(controlText->flags() & ~Qt::ItemIsEditable);
    table->setItem(0, 0, controlText);
    // The first item is the starting choice, so the order matters: rows begin with their own
    // voices, while speed, pitch and pause follow row 2.
    table->setCellWidget(0, 1, makeBox({kDiffer, kFollow}));
    for (int column = 2; column <= 4; ++column)
        table->setCellWidget(0, column, makeBox({kFollow, kDiffer}));
    for (int column = 1; column <= 4; ++column)
        table->cellWidget(0, column)->setToolTip(tip.arg(what[column - 1]));
    watchVoice(table, 0);
}

} // namespace

void setSegmentHeaders(QTableWidget *table) {
    const QStringList headers{"文字", "声音", "语速", "语调", "停顿"};
    QFont font(QStringLiteral("song"), 8);
    font.setBold(true);
    for (int column = 0; column < headers.size(); ++column) {
        auto *item = new QTableWidgetItem(headers[column]);
        item->setFont(font);
        item->setForeground(QBrush(Qt::black));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        table->setHorizontalHeaderItem(column, item);
    }
}

void addSegmentBoxes(QTableWidget *table) {
    for (int row = 1; row < table->rowCount(); ++row) {
        // A voice box marks the row as done, so calling this again after adding a row keeps
        // earlier choices.
        if (table->cellWidget(row, 1))
            continue;
        table->setCellWidget(row, 1, makeBox(tts::voiceLabels()));
        table->setCellWidget(row, 2, makeBox(tts::speedLabels()));
        table->setCellWidget(row, 3, makeBox(tts::pitchLabels()));
        table->setCellWidget(row, 4, makeBox(jobs::pauseLabels()));
        watchVoice(table, row);
    }
    if (table->rowCount() > 0 && !table->cellWidget(0, 1))
        addControlBoxes(table);
    // The boxes are filled before their signals are connected, so new rows need their pitch state
    // set here.
    updatePitchBoxes(table);
}

QList<jobs::SegmentRow> readSegmentTable(const QTableWidget *table) {
    return jobs::segmentRowsOf(segmentTableOf(table));
}

jobs::SegmentTable segmentTableOf(const QTableWidget *table) {
    jobs::SegmentTable contents;
    contents.controlRow = table->rowCount() > 0;
    // Any text but kDiffer counts as following. The text column has no follow choice, hence the
    // shift: the voice in column 1 goes to follow[0].
    for (int column = 1; column <= 4 && contents.controlRow; ++column)
        contents.follow[column - 1] = cellValue(table, 0, column) != kDiffer;
    for (int row = 1; row < table->rowCount(); ++row)
        contents.rows << jobs::SegmentRow{cellValue(table, row, 0), cellValue(table, row, 1),
                                          cellValue(table, row, 2), cellValue(table, row, 3),
                                          cellValue(table, row, 4)};
    return contents;
}

void showSegmentTable(QTableWidget *table, const jobs::SegmentTable &contents) {
    // Dropping the rows drops their boxes too, so addSegmentBoxes makes fresh ones at their first
    // items.
    table->setRowCount(0);
    if (!contents.controlRow && contents.rows.isEmpty())
        return;
    // One more for the control row: three segments make four table rows, and rows[0] lands in
    // table row 1.
    table->setRowCount(contents.rows.size() + 1);
    addSegmentBoxes(table);
    const auto choose = [table](int row, int column, const QString &caption) {
        // A caption that is not among the box's items changes nothing, so the box stays at its
        // first item.
        if (auto *box = qobject_cast<QComboBox *>(table->cellWidget(row, column)))
            box->setCurrentText(caption);
    };
    for (int column = 1; column <= 4; ++column)
        choose(0, column, contents.follow[column - 1] ? kFollow : kDiffer);
    for (int i = 0; i < contents.rows.size(); ++i) {
        const jobs::SegmentRow &row = contents.rows[i];
        table->setItem(i + 1, 0, new QTableWidgetItem(row.text));
        choose(i + 1, 1, row.voiceLabel);
        choose(i + 1, 2, row.speedLabel);
        choose(i + 1, 3, row.pitchLabel);
        choose(i + 1, 4, row.pauseLabel);
    }
}

} // namespace talvorin::app
