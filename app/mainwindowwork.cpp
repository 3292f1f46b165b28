// MyMainWindow's part that keeps the user's work: the window's state as its
// draft and a project hold it, and projects and segment tables as files.
#include "app/mainwindow.h"

#include "app/segmenttable.h"
#include "app/windowtext.h"
#include "config/textimport.h"
#include "core/wholefile.h"
#include "jobs/projectfile.h"
#include "jobs/segmentscsv.h"

#include <QFileInfo>

namespace talvorin::app {

namespace {
// Copies the window's widgets into a jobs::Project and back, and moves projects and segment tables
// between the window and files. Opening a project and importing a table both parse into locals
// first, so bad input is reported in the status bar before a widget is touched. Both loads end by
// telling the draft. Filling the table may bring new combo boxes, so watchTableBoxes follows each
// showSegmentTable, and rownum is read again from the table.
const QString kProjectFilter = QStringLiteral("Talvorin 工程 (*.talvorin)");
const QString kTableFilter = QStringLiteral("CSV 表格 (*.csv);;所有文件 (*)");
} // namespace

jobs::Project MyMainWindow::project() const {
    jobs::Project p;
    // Any mode other than "2" is kept as a single text. The text and the table are both copied in
    // either mode, so the one not shown is kept too.
    p.mode = ifmode == "2" ? jobs::InputMode::Segments : jobs::InputMode::SingleText;
    p.text = textEdit->toPlainText();
    p.voiceLabel = comboBox->currentText();
    p.speedLabel = comboBox_2->currentText();
    p.pitchLabel = comboBox_3->currentText();
    p.table = segmentTableOf(tableWidget);
    p.musicPath = label_3->text();
    // Without a video label_8 shows its caption, which must not be stored as a path.
    p.videoPath = videoChosen() ? label_8->text() : QString();
    p.background = background_;
    p.background.size = backgroundSize();
    return p;
}

void MyMainWindow::showProject(const jobs::Project &p) {
    // modechange swaps the modes whichever is shown, so it runs only when they differ; an
    // unconditional call would hide the input the project needs.
    if ((p.mode == jobs::InputMode::Segments) != (ifmode == "2"))
        modechange();
    // As written: a text that looks like HTML is not a page here.
    textEdit->setPlainText(p.text);
    comboBox->setCurrentText(p.voiceLabel);
    comboBox_2->setCurrentText(p.speedLabel);
    comboBox_3->setCurrentText(p.pitchLabel);
    showSegmentTable(tableWidget, p.table);
    rownum = tableWidget->rowCount();
    watchTableBoxes();
    label_3->setText(p.musicPath);
    pushButton_14->setEnabled(!p.musicPath.isEmpty() && !jobRunning_);
    // One picture at a time: a video wins over a background.
    setBackground(p.videoPath.isEmpty() ? p.background : jobs::BackgroundChoice{});
    showVideo(p.videoPath);
    // Taken from the project itself, since setBackground gets a default choice when a video wins;
    // the menu still receives the stored size.
    showBackgroundSize(p.background.size);
    // Setting a label or checking a size from code sends none of the signals watchForChanges
    // listens to, so the draft is told directly.
    draft_->changed();
}

void MyMainWindow::showBackgroundSize(const QSize &size) {
    // The menu is searched by its text: 1080 by 1920 must give exactly "1080×1920", with the
    // multiplication sign and not the letter x.
    const QString text = QString("%1%2%3").arg(size.width()).arg(QChar(0xD7)).arg(size.height());
    for (QAction *choice : sizeChoices->actions()) {
        if (choice->text() == text) {
            choice->setChecked(true);
            return;
        }
    }
    addSizeChoice(text)->setChecked(true);
}

// Expects draft_ and sizeChoices to exist. Run it once: apart from the table's boxes, a second run
// would connect everything again and report each change twice.
void MyMainWindow::watchForChanges() {
    connect(textEdit, &QTextEdit::textChanged, draft_, &DraftKeeper::changed);
    for (QComboBox *box : {comboBox, comboBox_2, comboBox_3})
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), draft_,
                &DraftKeeper::changed);
    connect(sizeChoices, &QActionGroup::triggered, draft_, &DraftKeeper::changed);
    // Typing into an empty cell makes its item: the model tells of that too.
    connect(tableWidget->model(), &QAbstractItemModel::dataChanged, draft_, &DraftKeeper::changed);
    watchTableBoxes();
}

// Boxes placed in cells are widgets of their own, whose changes the table's model does not report.
// The unique connection lets this run after each rebuild without connecting a surviving box twice;
// it needs a member function as slot, not a lambda.
void MyMainWindow::watchTableBoxes() {
    for (QComboBox *box : tableWidget->findChildren<QComboBox *>())
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), draft_, &DraftKeeper::changed,
                Qt::UniqueConnection);
}

void MyMainWindow::saveProject() {
    const QString suggested = startFolder("project") + "/" +
                              (importedName_.isEmpty() ? "工程" : importedName_) + ".talvorin";
    QString path = chooseSaveFile(QStringLiteral("保存工程"), suggested, kProjectFilter);
    if (path.isEmpty())
        return;
    // "demo" becomes "demo.talvorin", while "demo.json" keeps the suffix typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += ".talvorin";
    rememberFolder("project", path);
    statusbar->showMessage(core::writeWholeFile(path, jobs::projectJson(project()))
                               ? "已保存工程 " + path
                               : "无法保存工程 " + path + "：请检查权限和磁盘空间");
}

void MyMainWindow::openProject() {
    const QString path = chooseFileOf("project", kProjectFilter + ";;所有文件 (*)");
    if (!path.isEmpty())
        openProjectFile(path);
}

bool MyMainWindow::openProjectFile(const QString &path) {
    jobs::Project opened;
    try {
        opened = jobs::readProjectFile(path);
    } catch (const jobs::ProjectError &e) {
        statusbar->showMessage("无法打开工程 " + QFileInfo(path).fileName() + "：" +
                               QString::fromStdString(e.what()));
        return false;
    }
    // Must come before showProject, which shows the paths as they stand without checking for the
    // files.
    const QStringList missing = jobs::dropMissingFiles(&opened);
    showProject(opened);
    QString said = "已打开工程 " + QFileInfo(path).fileName();
    if (!missing.isEmpty())
        said += "；找不到这些文件，未使用：" + missing.join("、");
    statusbar->showMessage(said);
    return true;
}

void MyMainWindow::importTable() {
    const QString path = chooseFileOf("table", kTableFilter);
    if (!path.isEmpty())
        importTableFile(path);
}

bool MyMainWindow::importTableFile(const QString &path) {
    const config::TextFile file = config::readTextFile(path);
    QList<jobs::SegmentRow> rows;
    try {
        // A file that could not be read joins the CSV errors here, so one catch reports both.
        if (!file.ok())
            throw jobs::SegmentsError(windowText(file, path).toStdString());
        rows = jobs::readSegmentsCsv(file.text, comboBox->currentText(), comboBox_2->currentText(),
                                     comboBox_3->currentText());
    } catch (const jobs::SegmentsError &e) {
        statusbar->showMessage("无法导入表格 " + QFileInfo(path).fileName() + "：" +
                               QString::fromStdString(e.what()));
        return false;
    }
    // Each row as the file gives it: no column follows row 2.
    jobs::SegmentTable table;
    table.controlRow = true;
    table.follow.fill(false);
    table.rows = rows;
    if (ifmode != "2")
        modechange();
    showSegmentTable(tableWidget, table);
    rownum = tableWidget->rowCount();
    watchTableBoxes();
    draft_->changed();
    statusbar->showMessage(
        QString("已导入表格 %1：%2 段").arg(QFileInfo(path).fileName()).arg(rows.size()));
    return true;
}

void MyMainWindow::exportTable() {
    const QList<jobs::SegmentRow> rows = readSegmentTable(tableWidget);
    if (rows.isEmpty()) {
        statusbar->showMessage(windowText(core::FailureKind::NoSegments));
        return;
    }
    QString csv;
    try {
        // Built before the dialog opens, so a table that cannot be written as CSV is refused
        // without asking for a path.
        csv = jobs::segmentsCsvText(rows);
    } catch (const jobs::SegmentsError &e) {
        statusbar->showMessage(QString::fromStdString(e.what()));
        return;
    }
    QString path = chooseSaveFile(QStringLiteral("导出表格"), startFolder("table") + "/分段.csv",
                                  kTableFilter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += ".csv";
    rememberFolder("table", path);
    // With its byte-order mark, so that spreadsheets read it as UTF-8.
    statusbar->showMessage(core::writeWholeFile(path, "\xEF\xBB\xBF" + csv.toUtf8())
                               ? "已导出表格 " + path
                               : "无法导出表格 " + path + "：请检查权限和磁盘空间");
}

} // namespace talvorin::app
