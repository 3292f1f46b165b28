/*
 * Lets the user edit written and spoken forms in a two-column table and stores them. The
 * constructor fills the table through addRow and wires the buttons; adding or removing rows
 * changes only the widgets. On save, accept() has tableEntries turn the table into a list and only
 * then hands that list to the file writer, so a faulty row stops the save before the file is
 * touched. The notice label shows the message passed in and later any save problem, which replaces
 * it.
 */
#include "app/pronunciationdialog.h"

#include "core/controlchars.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace talvorin::app {

namespace {
// A cell without an item reads as empty. Trimming makes a row that holds only spaces count as
// wholly empty.
QString cellText(const QTableWidget *table, int row, int column) {
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text().trimmed() : QString();
}
} // namespace

PronunciationDialog::PronunciationDialog(const QString &path,
                                         const QList<core::Pronunciation> &entries,
                                         const QString &notice, QWidget *parent)
    : QDialog(parent), path_(path), table_(new QTableWidget(0, 2, this)),
      notice_(new QLabel(notice, this)) {
    setWindowTitle(QStringLiteral("读音修正"));
    resize(420, 360);
    auto *hint = new QLabel(
        QStringLiteral("朗读和保存语音时，“写法”按“读法”读出；字幕仍显示写法。例如 重庆 → 崇庆。"),
        this);
    hint->setWordWrap(true);
    notice_->setWordWrap(true);
    notice_->setStyleSheet(QStringLiteral("color: #b00000"));
    // Hidden, the label takes no room in the layout; accept() shows it when there is a problem to
    // report.
    notice_->setVisible(!notice.isEmpty());
    table_->setHorizontalHeaderLabels({QStringLiteral("写法"), QStringLiteral("读法")});
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (const core::Pronunciation &entry : entries)
        addRow(entry);

    auto *add = new QPushButton(QStringLiteral("添加"), this);
    auto *remove = new QPushButton(QStringLiteral("删除"), this);
    connect(add, &QPushButton::clicked, this, [this] {
        addRow({});
        QTableWidgetItem *written = table_->item(table_->rowCount() - 1, 0);
        table_->setCurrentItem(written);
        // Made current, a new last row below a long list is still partly out
        // of sight, and so is its editor.
        table_->scrollToItem(written);
        table_->editItem(written);
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // From the bottom up, so that the rows still to remove keep their numbers.
        QList<int> rows;
        // The selection lists cells, not rows: a row with both cells selected comes twice, and
        // removing its number twice would also take the row that moved up into its place.
        for (const QModelIndex &index : table_->selectionModel()->selectedIndexes())
            if (!rows.contains(index.row()))
                rows << index.row();
        // Sorting through reverse iterators gives descending order: 1, 4, 3 becomes 4, 3, 1.
        std::sort(rows.rbegin(), rows.rend());
        for (int row : rows)
            table_->removeRow(row);
    });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PronunciationDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PronunciationDialog::reject);

    auto *rowButtons = new QHBoxLayout;
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    rowButtons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(notice_);
    layout->addWidget(table_);
    layout->addLayout(rowButtons);
    layout->addWidget(buttons);
}

QString PronunciationDialog::notice() const {
    return notice_->isVisible() ? notice_->text() : QString();
}

// Both cells get an item even for an empty entry; the add button relies on finding the first one
// in the last row.
void PronunciationDialog::addRow(const core::Pronunciation &entry) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    table_->setItem(row, 0, new QTableWidgetItem(entry.written));
    table_->setItem(row, 1, new QTableWidgetItem(entry.spoken));
}

void PronunciationDialog::accept() {
    QList<core::Pronunciation> entries;
    QString problem;
    if (!tableEntries(table_, &entries, &problem)) {
        notice_->setText(problem);
    } else if (!core::writePronunciations(path_, entries)) {
        notice_->setText("无法保存读音修正文件：" + path_);
    } else {
        QDialog::accept();
        return;
    }
    // Reached only on failure, when the label may still be hidden.
    notice_->setVisible(true);
}

// Stops at the first row that cannot be stored and leaves the rows before it in *entries, so the
// list is complete only when the result is true. The limits on = and # apply to the written side
// alone.
bool tableEntries(const QTableWidget *table, QList<core::Pronunciation> *entries,
                  QString *problem) {
    entries->clear();
    for (int row = 0; row < table->rowCount(); ++row) {
        const core::Pronunciation entry{cellText(table, row, 0), cellText(table, row, 1)};
        if (entry.written.isEmpty() && entry.spoken.isEmpty())
            continue;
        // Exactly one side is empty here. Rows count from 0 but the message from 1: a gap in row 2
        // is reported as 第 3 行.
        if (entry.written.isEmpty() || entry.spoken.isEmpty()) {
            *problem = QString("第 %1 行缺少写法或读法").arg(row + 1);
            return false;
        }
        // The file keeps an entry as written=spoken on one line, and nothing
        // with a control character is sent to a service.
        if (entry.written.contains('=') || entry.written.startsWith('#') ||
            core::hasControlCharacter(entry.written + entry.spoken)) {
            *problem = QString("第 %1 行无法保存：写法不能含有“=”或以“#”开头，"
                               "两列都不能含有换行等控制字符")
                           .arg(row + 1);
            return false;
        }
        *entries << entry;
    }
    return true;
}

} // namespace talvorin::app
