#pragma once

#include "core/pronunciations.h"

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QTableWidget;

namespace talvorin::app {

// 读音修正: the user's dictionary as a table of written and spoken forms,
// saved to its file on 保存; 取消 leaves the file as it was.
class PronunciationDialog : public QDialog {
    Q_OBJECT
public:
    // notice: what loading the file met (skipped lines), shown above the table.
    PronunciationDialog(const QString &path, const QList<core::Pronunciation> &entries,
                        const QString &notice, QWidget *parent);
    QTableWidget *table() const { return table_; }
    // What the dialog says about the file or the table (empty when all is well).
    QString notice() const;

    // Writes the table to the file and closes; a row with one side empty, a
    // written form holding "=", or a file that cannot be written keeps the
    // dialog open and says why.
    void accept() override;

private:
    void addRow(const core::Pronunciation &entry);

    QString path_;
    QTableWidget *table_;
    QLabel *notice_;
};

// The table's entries, rows left wholly empty skipped; false, with the problem
// (Chinese, naming the row) in *problem, when a row cannot be stored.
bool tableEntries(const QTableWidget *table, QList<core::Pronunciation> *entries, QString *problem);

} // namespace talvorin::app
