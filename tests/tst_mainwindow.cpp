// The main window: its widgets, wiring, progress channel, segment table,
// side actions, settings, and how jobs are started and waited for.
#include "app/elidedtext.h"
#include "app/mainwindow.h"
#include "app/pronunciationdialog.h"
#include "app/segmenttable.h"
#include "app/settingsdialog.h"
#include "app/subtitlestyledialog.h"
#include "app/translations.h"
#include "app/windowtext.h"
#include "config/pronunciationfile.h"
#include "config/settings.h"
#include "core/startup.h"
#include "core/version.h"
#include "core/workplace.h"
#include "jobs/draftfile.h"
#include "support/jobharness.h"
#include "support/requestlog.h"
#include "support/speechdfixture.h"
#include "support/subtitlecues.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QMediaPlaylist>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
#include <thread>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::config;
using namespace talvorin::jobs;
using namespace talvorin::app;
using namespace talvorin::testsupport;

Q_DECLARE_METATYPE(QRect)

namespace {

// The editor's text at a clean start. Several tests compare the editor with it to show that a
// cancelled dialog, a failed import or an unreadable draft changed nothing, so it must match the
// window's own text character for character.
const QString kWelcome = QStringLiteral("欢迎使用TalvorinAI语音软件！");

// Receives the URLs that the window hands to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // While this object lives, QDesktopServices passes any URL of these three schemes to open()
    // instead of starting a file manager or a browser. The handler is looked up by the name "open"
    // through the meta-object, so the method has to stay a slot and keep that name.
    UrlCatcher() {
        for (const char *scheme : {"file", "https", "http"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // URL handlers hold for the whole process, so they are given back here.
    // moreSoftwareWithoutABrowser needs https to reach the desktop's own search for a browser,
    // which a handler left standing would answer first.
    ~UrlCatcher() override {
        for (const char *scheme : {"file", "https", "http"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // Kept in the order of the calls: buttonsReachTheirSlots compares the whole list, so an
    // address opened twice or in another order fails it.
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// Settings built in memory, not loaded from a file: apart from the address everything has its
// default. windowFrame expects an empty status bar from them, and buttonsReachTheirSlots expects a
// job to be refused for want of jd_app_key, so putting keys in here would break the latter. Tests
// that speak replace `services` with the fixture's settings.
AppSettings completeSettings() {
    AppSettings s;
    s.moreSoftwareUrl = "https://example.org/more";
    return s;
}

// Gives null where the cell holds no combo box. The callers use the result unchecked, so ask only
// for cells in columns 1 to 4 of rows that the window itself has added.
QComboBox *boxAt(QTableWidget *table, int row, int column) {
    return qobject_cast<QComboBox *>(table->cellWidget(row, column));
}

// A table of three rows as a user fills it: each its own voice, the pauses
// each their own, the speed and pitch of row 2 for all.
void fillThreeRows(MyMainWindow &w) {
    // The button toggles between the two modes, so it is pressed only when the table is not shown
    // yet. A second press would lead back to the text editor.
    if (w.mode() != "2")
        w.pushButton_12->click();
    // Four rows make three segments: row 0 is the control row, which is never spoken, and rows 1
    // to 3 take the texts. The count is right only for a table that was empty before.
    for (int i = 0; i < 4; ++i)
        w.pushButton_13->click();
    // The first text mixes a full-width comma, a plain comma and quotation marks. The plain comma
    // is also the separator in the CSV of tableExportedThenImportedIsTheSame, so the text comes
    // back whole only if the export quotes it.
    const QStringList texts{"第一段，有逗号, 也有“引号”", "第二段", "第三段"};
    const QStringList voices{"磊磊-男声", "冬冬-男声", "萌萌-女童"};
    const QStringList pauses{"后接停顿2秒", "后不停顿", "后接停顿1秒"};
    QTableWidget *table = w.tableWidget;
    for (int row = 1; row <= 3; ++row) {
        // As the cell's editor commits what was typed.
        table->model()->setData(table->model()->index(row, 0), texts[row - 1]);
        // On a box that cannot be edited, setCurrentText() picks the item with that caption and
        // does nothing when there is none. A misspelt caption here would leave the first item
        // chosen without any error.
        qobject_cast<QComboBox *>(table->cellWidget(row, 1))->setCurrentText(voices[row - 1]);
        qobject_cast<QComboBox *>(table->cellWidget(row, 4))->setCurrentText(pauses[row - 1]);
    }
    // Table row 1 is the one the captions call 2. The control row's speed and pitch boxes stay at
    // their first item, 全部与2一致, so this one choice makes all three segments read 快速-3级.
    qobject_cast<QComboBox *>(table->cellWidget(1, 2))->setCurrentText("快速-3级");
    // Without this the pauses would all read as the first segment's 后接停顿2秒, since the control
    // row's pause box also starts at 全部与2一致. The voice box needs no such step: its first item is
    // already 不一致.
    qobject_cast<QComboBox *>(table->cellWidget(0, 4))->setCurrentText("不一致");
}

// A file that cannot be opened reads as empty, the same as an empty file. In a comparison of
// before and after, a settings file that did not exist and still does not therefore counts as
// unchanged.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList itemsOf(const QComboBox *box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

// Each slot runs as a test, once for every row of its _data slot, and init() and cleanup() run
// around each of those runs. Files that one row leaves in its work folder are therefore not there
// for the next one.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init() { work_.reset(new WorkDir); }
    // Emptying the pointer here matters for init(): reset(new WorkDir) builds the new object
    // before it destroys the old one, so without this step two work folders would exist for a
    // moment and the older one would be taken down last.
    void cleanup() { work_.reset(); }
    void windowFrame();
    void widgetTable_data();
    void widgetTable();
    void startsWithoutSystemFolder();
    void settingsFileAndOverrides();
    void programFolderComesFirstOnPath();
    void jobInputsAtStart();
    void buttonsReachTheirSlots();
    void dialogsOpenWhereTheirKindWasChosen_data();
    void dialogsOpenWhereTheirKindWasChosen();
    void exportProposesANameOfTheText_data();
    void exportProposesANameOfTheText();
    void moreSoftwareWithoutABrowser_data();
    void moreSoftwareWithoutABrowser();
    void progressChannelAcrossThreads();
    void segmentTableRows();
    void segmentCellOutsideItsBoxStartsNoJob();
    void segmentTableControlRow();
    void modeSwitching();
    void importText_data();
    void importText();
    void importThatFailsKeepsTheEditor();
    void jobButtonsDisabledWhileAJobRuns();
    void failedSaveIsShownInTheStatusBar();
    void serviceGoneAfterASave();
    void closingDuringASaveAsks();
    void closeQuestionGoesWhenTheJobEnds();
    void longSaveAsksFirst();
    void stopButtonStopsTheJob_data();
    void stopButtonStopsTheJob();
    void killedSaveIsRestoredAtStartUp();
    void draftRestoredAfterTheWindowIsKilled();
    void unreadableDraftStartsClean();
    void draftThatCannotBeWrittenIsSaidOnce();
    void clearingIsUndoneAndTheDraftFollows();
    void projectSavedAndOpenedGivesTheSameState_data();
    void projectSavedAndOpenedGivesTheSameState();
    void projectWithAMissingMusicFileOpensTheRest();
    void tableExportedThenImportedIsTheSame();
    void settingsDialogTestsAndWritesTheKeys();
    void mergeWithNothingChosenSaysWhatToChoose();
    void messagesFitTheWindow();
    void workFolderOfOthersKeepsTheirFiles();
    void pitchBoxOnlyForVoicesWithPitch();
    void pitchBoxFollowsTheRunningJob();
    void settingValues_data();
    void settingValues();
    void oldMusicVolumeBecomesDecibels();
    void settingsWritersChangeOnlyTheirLines_data();
    void settingsWritersChangeOnlyTheirLines();
    void standardDialogsInChinese();
    void pronunciationDialogSavesOrCancels();
    void newDictionaryRowOpensForWriting();
    void dictionaryReadsWordsInPreviewAndSave();
    void subtitleStyleDialogSavesOrCancels();

private:
    // Null outside a running test. The windows in the tests are locals, so they are destroyed when
    // the test function returns, before cleanup() takes the folder they work in away.
    std::unique_ptr<WorkDir> work_;
};

void MainWindowTest::windowFrame() {
    MyMainWindow w(completeSettings());
    QCOMPARE(w.objectName(), QString("mainWindow"));
    QCOMPARE(w.windowTitle(), QString("Talvorin语音视频软件"));
    // Equal minimum and maximum sizes make the window a fixed one. messagesFitTheWindow relies on
    // that and checks that long texts do not stretch it.
    QCOMPARE(w.minimumSize(), QSize(733, 635));
    QCOMPARE(w.maximumSize(), QSize(733, 635));
    QCOMPARE(w.styleSheet(), QString("#mainWindow{border-image:url(./system/111.png);}"));
    // An icon whose picture could not be loaded still exists as an object but gives a null pixmap.
    // The check therefore tells that the picture was found in the work folder;
    // startsWithoutSystemFolder expects the opposite in a bare one.
    QVERIFY(!w.windowIcon().pixmap(32, 32).isNull());
    QCOMPARE(w.centralWidget(), w.centralwidget);
    QVERIFY(w.menuWidget() == nullptr);
    QVERIFY(w.findChildren<QToolBar *>().isEmpty());
    QCOMPARE(w.statusBar(), w.statusbar);
    QVERIFY(w.statusbar->currentMessage().isEmpty());
    QCOMPARE(w.progressBar->value(), 0);
    QCOMPARE(w.progressBar->minimum(), 0);
    QCOMPARE(w.progressBar->maximum(), 100);
    QCOMPARE(w.tableWidget->columnCount(), 5);
    QCOMPARE(w.tableWidget->rowCount(), 0);
    QCOMPARE(w.tableWidget->columnWidth(0), 240);
    QCOMPARE(w.label_6->maximumWidth(), 200);
    QCOMPARE(itemsOf(w.comboBox), (QStringList{"静静-女声", "冬冬-男声", "薰薰-女声", "萱萱-女声",
                                               "磊磊-男声", "轩轩-男童", "萌萌-女童"}));
    QCOMPARE(itemsOf(w.comboBox_2), (QStringList{"正常-2级", "快速-3级", "慢速-1级"}));
    QCOMPARE(itemsOf(w.comboBox_3), (QStringList{"正常", "低", "高"}));
    QVERIFY(w.previewPlayer());
    QCOMPARE(w.previewPlayer()->findChild<QMediaPlayer *>()->volume(), 80);
    QCOMPARE(w.promotionWindow()->isVisible(), false);
    QCOMPARE(w.promotionWindow()->windowTitle(), QString("一起赚钱"));
    QCOMPARE(w.promotionWindow()->size(), QSize(300, 400));
    QVERIFY(!w.promotionWindow()->pictureLabel()->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(w.promotionWindow()->versionLabel()->text(), "Talvorin 版本 " + versionText());
}

void MainWindowTest::widgetTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry"); // null for widgets placed by a layout
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("icon");
    QTest::addColumn<bool>("shown");
    const QRect byLayout;
    // The row is named after the widget's object name, so a failure report names the widget. The
    // parent is given by its object name too, which ties a widget to its container even where a
    // layout decides the place and no geometry is listed.
    auto row = [&](const char *name, const char *cls, const char *parent, QRect g, QString text,
                   bool icon, bool shown) {
        QTest::newRow(name) << name << cls << parent << g << text << icon << shown;
    };
    row("textEdit", "QTextEdit", "centralwidget", {10, 30, 711, 421}, kWelcome, false, true);
    // The table takes the editor's place and ends at the same height: 50 + 401 and 30 + 421 are
    // both 451. It is listed as hidden, as is pushButton_13, because the window starts in the text
    // mode.
    row("tableWidget", "QTableWidget", "centralwidget", {10, 50, 711, 401}, "", false, false);
    row("widget2", "QWidget", "centralwidget", {10, 570, 711, 23}, "", false, true);
    row("progressBar", "QProgressBar", "widget2", byLayout, "", false, true);
    row("label_3", "talvorin::app::ElidedLabel", "widget2", byLayout, "", false, true);
    row("pushButton_11", "QPushButton", "widget2", byLayout, "打开目录", false, true);
    row("pushButton_5", "QPushButton", "centralwidget", {10, 0, 61, 28}, "导入txt", false, true);
    row("pushButton_6", "QPushButton", "centralwidget", {70, 0, 71, 28}, "更多软件", false, true);
    row("pushButton_7", "QPushButton", "centralwidget", {140, 0, 71, 28}, "一起赚钱", false, true);
    row("layoutWidget", "QWidget", "centralwidget", {10, 490, 711, 30}, "", false, true);
    row("pushButton", "QPushButton", "layoutWidget", byLayout, "朗读文本", true, true);
    row("pushButton_2", "QPushButton", "layoutWidget", byLayout, "清空数据", true, true);
    row("pushButton_3", "QPushButton", "layoutWidget", byLayout, "添加背景音乐", true, true);
    row("pushButton_4", "QPushButton", "layoutWidget", byLayout, "保存语音", true, true);
    row("widget", "QWidget", "centralwidget", {10, 460, 711, 23}, "", false, true);
    row("pushButton_12", "QPushButton", "widget", byLayout, "模式切换", false, true);
    row("pushButton_13", "QPushButton", "widget", byLayout, "增加一行", false, false);
    row("label", "QLabel", "widget", byLayout, "朗读声音：", false, true);
    row("comboBox", "QComboBox", "widget", byLayout, "静静-女声", false, true);
    row("label_2", "QLabel", "widget", byLayout, "朗读速度：", false, true);
    row("comboBox_2", "QComboBox", "widget", byLayout, "正常-2级", false, true);
    row("label_6", "QLabel", "widget", byLayout, "朗读音调：", false, true);
    row("comboBox_3", "QComboBox", "widget", byLayout, "正常", false, true);
    row("widget1", "QWidget", "centralwidget", {10, 530, 711, 30}, "", false, true);
    row("label_7", "QLabel", "widget1", byLayout, "建议视频时长", false, true);
    row("pushButton_10", "QPushButton", "widget1", byLayout, "添加视频", true, true);
    row("label_8", "talvorin::app::ElidedLabel", "widget1", byLayout, "视频路径", false, true);
    row("pushButton_9", "QPushButton", "widget1", byLayout, "合成音视频", true, true);
}

void MainWindowTest::widgetTable() {
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, icon);
    QFETCH(bool, shown);
    MyMainWindow w(completeSettings());
    // A child is visible only while all its ancestors are, so isVisible() would be false for every
    // widget of a window that was never shown. Waiting for the window also lets the layouts do
    // their work.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *widget = w.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(QString(widget->metaObject()->className()), className);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    // Only widgets with a fixed place have a rectangle in the table. The default QRect of the
    // others is null, and what their layout gives them is not compared.
    if (!geometry.isNull())
        QCOMPARE(widget->geometry(), geometry);
    // Casts to the base class also match subclasses, so the two ElidedLabel rows are compared as
    // labels. A widget that is none of these kinds, such as the table or the progress bar, has an
    // empty text in its row and nothing is compared.
    if (auto *b = qobject_cast<QPushButton *>(widget))
        QCOMPARE(b->text(), text);
    else if (auto *l = qobject_cast<QLabel *>(widget))
        QCOMPARE(l->text(), text);
    else if (auto *c = qobject_cast<QComboBox *>(widget))
        QCOMPARE(c->currentText(), text);
    else if (auto *e = qobject_cast<QTextEdit *>(widget))
        QCOMPARE(e->toPlainText(), text);
    // One flag covers three things: a button with an icon also has the bold Adobe Arabic font, and
    // a button without one has neither. QFont::family() returns the family that was asked for, so
    // this holds on a machine where the font is not installed.
    if (auto *b = qobject_cast<QPushButton *>(widget)) {
        QCOMPARE(!b->icon().pixmap(16, 16).isNull(), icon);
        QCOMPARE(b->font().family() == "Adobe Arabic", icon);
        QCOMPARE(b->font().bold(), icon);
    }
    QCOMPARE(widget->isVisible(), shown);
}

void MainWindowTest::startsWithoutSystemFolder() {
    QTemporaryDir bare;
    // Restores the current folder even when a QVERIFY leaves the function early. It is declared
    // after `bare` and so destroyed before it: the process has left the temporary folder by the
    // time that folder is deleted.
    struct RestoreCurrent {
        QString path;
        ~RestoreCurrent() { QDir::setCurrent(path); }
    } restore{QDir::currentPath()};
    QVERIFY(QDir::setCurrent(bare.path()));
    {
        // The window gets a scope of its own so that it is gone before the current folder changes
        // back. Nothing under ./system can be found here; the pictures must be null, and the
        // status bar must not complain about it.
        MyMainWindow w(completeSettings());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.pushButton_4->icon().pixmap(16, 16).isNull());
        QVERIFY(w.windowIcon().pixmap(16, 16).isNull());
        QVERIFY(w.promotionWindow()->pictureLabel()->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(w.statusbar->currentMessage().isEmpty());
    }
}

void MainWindowTest::settingsFileAndOverrides() {
    const QString file = work_->path("config/talvorin.ini");
    // The lambda limits the two variables to this one load. The settings keep the key they were
    // given, while the code after it runs without the override.
    const AppSettings s = [&] {
        const ScopedEnv config("TALVORIN_CONFIG", file.toLocal8Bit());
        const ScopedEnv key("TALVORIN_JD_APP_KEY", "0123456789abcdef0123456789abcdef");
        return loadSettings();
    }();

    QVERIFY(QFile::exists(file));
    QVERIFY(s.created);
    // Each key under a line that says what it is.
    const QStringList lines = readText(file).split('\n');
    int keys = 0;
    // Starts at 1 because each key looks at the line before it. A line that begins with ";" is
    // skipped even when it contains "=", so a comment that mentions an assignment is not counted
    // as a key.
    for (int i = 1; i < lines.size(); ++i) {
        if (!lines[i].contains('=') || lines[i].startsWith(';'))
            continue;
        ++keys;
        QVERIFY2(lines[i - 1].startsWith("; "), qPrintable(lines[i]));
    }
    QVERIFY(keys >= 26);
    QVERIFY(readText(file).contains("\nbaidu_tts_endpoint=https://tsn.baidu.com\n"));
    // The file holds secret keys. The mask keeps just the group's and the others' bits, and the
    // comparison with an empty set demands that none of them is set on the newly written file.
    QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                         QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QCOMPARE(s.services.jdAppKey, QString("0123456789abcdef0123456789abcdef"));
    // A key given by the environment counts as present although the file has no value for it;
    // baidu_secret_key has neither and is reported. ca_file and more_software_url are not
    // reported, so the window can start without a complaint about them.
    QVERIFY(!s.missing.contains("jd_app_key"));
    QVERIFY(s.missing.contains("baidu_secret_key"));
    QVERIFY(!s.missing.contains("ca_file"));
    QVERIFY(!s.missing.contains("more_software_url"));

    MyMainWindow w(s);
    const QString message = w.statusbar->currentMessage();
    QVERIFY(message.contains("jd_secret_key") && message.contains("baidu_secret_key"));
    QVERIFY2(message.contains(file), qPrintable(message));
    // The message names the missing keys and the file to fill in, but must not show the value of a
    // key that is set: the status bar is in plain view.
    QVERIFY(!message.contains("0123456789abcdef"));
    QVERIFY(s.notices.isEmpty());

    // A keys file that others may read is restricted at start-up, once, and
    // the user is told.
    QVERIFY(QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ReadGroup |
                                            QFileDevice::ReadOther));
    const ScopedEnv config("TALVORIN_CONFIG", file.toLocal8Bit());
    const AppSettings tightened = loadSettings();
    QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    QCOMPARE(tightened.notices.size(), 1);
    QCOMPARE(windowText(tightened.notices[0]), QString("设置文件保存着密钥，已改为仅本人可读写"));
    QVERIFY(MyMainWindow(tightened).statusbar->currentMessage().startsWith(
        windowText(tightened.notices[0])));
    // The first load has already narrowed the permissions, so the notice does not come again, and
    // the file exists, so it is not created again either.
    QVERIFY(loadSettings().notices.isEmpty());
    QVERIFY(!loadSettings().created);
}

void MainWindowTest::programFolderComesFirstOnPath() {
    // An ffmpeg shipped in the program's folder wins over the system's.
    const QString folder = work_->path("bin");
    QVERIFY(QDir().mkpath(folder));
    // The script writes into its first argument, which makes the marker's content the proof: it
    // reads "shipped" only if this ffmpeg ran and was handed the path as given. It needs the
    // owner's execute bit to be started at all.
    writeFile(folder + "/ffmpeg", "#!/bin/sh\necho shipped > \"$1\"\n");
    QFile::setPermissions(folder + "/ffmpeg", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray before = qgetenv("PATH");
    // Sets PATH to the value it already has. What counts is the end of the scope, where the old
    // value comes back after prependToPath() has changed it for the whole process.
    const ScopedEnv restorePath("PATH", before);
    prependToPath(folder);
    QCOMPARE(qgetenv("PATH"), folder.toLocal8Bit() + ":" + before);
    MediaRunner runner;
    QCOMPARE(runner.runffmpeg({work_->path("marker")})->wait(), RunState::Succeeded);
    QCOMPARE(readText(work_->path("marker")), QString("shipped\n"));
}

void MainWindowTest::jobInputsAtStart() {
    MyMainWindow w(completeSettings());
    const JobInputs in = w.jobInputs();
    QCOMPARE(in.text, kWelcome);
    QCOMPARE(in.voiceLabel, QString("静静-女声"));
    QCOMPARE(in.speedLabel, QString("正常-2级"));
    QCOMPARE(in.pitchLabel, QString("正常"));
    QCOMPARE(in.mode, InputMode::SingleText);
    QVERIFY(in.segmentRows.isEmpty());
    // Music and video differ when nothing is chosen: label_3 starts empty and gives an empty path,
    // while label_8 starts with its caption, so the video path is the text 视频路径. Code that reads
    // the inputs must take that caption as "no video", not as a file name.
    QCOMPARE(in.musicPath, QString());
    QCOMPARE(in.videoPath, QString("视频路径"));
}

void MainWindowTest::buttonsReachTheirSlots() {
    UrlCatcher catcher;
    MyMainWindow w(completeSettings());
    QStringList asked;
    // Takes the place of the file dialog, which would block the test, and records the caption and
    // the filter it was asked with. The returned name contains a space, which must reach the
    // labels unchanged.
    w.chooseFile = [&](const QString &caption, const QString &filter, const QString &) {
        asked << caption + "|" + filter;
        return QString("/音乐/选中 的.mp3");
    };

    // Two clicks must leave one window, not two. The count goes over all visible top-level widgets
    // with that title, since a second one would not show through promotionWindow().
    w.pushButton_7->click();
    w.pushButton_7->click();
    QVERIFY(w.promotionWindow()->isVisible());
    int promotionWindows = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        promotionWindows += top->windowTitle() == "一起赚钱" && top->isVisible();
    QCOMPARE(promotionWindows, 1);

    w.pushButton_6->click();
    w.pushButton_11->click();
    // The one click opens the configured address, the other the work folder itself. Opening that
    // folder must not create 语音 as a side effect, which the next line checks.
    QCOMPARE(catcher.urls,
             (QList<QUrl>{QUrl("https://example.org/more"), QUrl::fromLocalFile(work_->path())}));
    QVERIFY(!QFile::exists(work_->path("语音")));

    // 导出… asks for nothing before there is speech; then it copies.
    QStringList exportAsked;
    w.chooseExportPath = [&](const QString &suggested) {
        exportAsked << suggested;
        return work_->path("out/第一集.mp3");
    };
    w.exportButton->click();
    QCOMPARE(w.statusbar->currentMessage(), QString("语音目录中没有语音：请先保存语音"));
    // The output folder is made beforehand, and three bytes pass for the speech because the export
    // copies the file as it is. There is no .ass beside it, so the proposed name is the file's own
    // stem in the home folder.
    QVERIFY(QDir().mkpath(work_->path("语音")) && QDir().mkpath(work_->path("out")));
    QFile speech(work_->path("语音/1765000000000.mp3"));
    QVERIFY(speech.open(QIODevice::WriteOnly) && speech.write("mp3") == 3);
    speech.close();
    w.exportButton->click();
    QCOMPARE(exportAsked, QStringList{QDir::homePath() + "/1765000000000.mp3"});
    QVERIFY(QFile::exists(work_->path("out/第一集.mp3")));
    QVERIFY(w.statusbar->currentMessage().startsWith("已导出到 " + work_->path("out")));
    QVERIFY(QDir(work_->path("语音")).removeRecursively());

    w.pushButton_3->click();
    QCOMPARE(w.label_3->text(), QString("/音乐/选中 的.mp3"));
    w.pushButton_10->click();
    QCOMPARE(w.label_8->text(), QString("/音乐/选中 的.mp3"));
    // An empty path is what a cancelled dialog gives. The three clicks that follow are still
    // recorded, so the list compared at the end has five entries: two choices, then three
    // cancellations.
    w.chooseFile = [&](const QString &caption, const QString &filter, const QString &) {
        asked << caption + "|" + filter;
        return QString();
    };
    w.pushButton_5->click();
    QCOMPARE(w.textEdit->toPlainText(), kWelcome);
    w.pushButton_3->click();
    // A cancelled dialog keeps the earlier choice; 移除 takes it away.
    QCOMPARE(w.label_3->text(), QString("/音乐/选中 的.mp3"));
    w.pushButton_10->click();
    QCOMPARE(w.label_8->text(), QString("/音乐/选中 的.mp3"));
    // The button that removes the music is enabled just while there is music to remove; a project
    // opened without its music file leaves it disabled as well.
    QVERIFY(w.pushButton_14->isEnabled());
    w.pushButton_14->click();
    QCOMPARE(w.label_3->text(), QString());
    QVERIFY(!w.pushButton_14->isEnabled());
    QCOMPARE(asked, (QStringList{"选择文件|mp3文件 (*.mp3);;所有文件 (*)",
                                 "选择文件|mp4文件 (*.mp4);;所有文件 (*)",
                                 "选择文件|txt文件 (*.txt);;所有文件 (*)",
                                 "选择文件|mp3文件 (*.mp3);;所有文件 (*)",
                                 "选择文件|mp4文件 (*.mp4);;所有文件 (*)"}));

    w.pushButton_2->click();
    QCOMPARE(w.textEdit->toPlainText(), QString());

    w.pushButton_12->click();
    QCOMPARE(w.mode(), QString("2"));
    // The first row added is the control row, so the table has a row but no segment. That is the
    // empty table the save below is started with.
    w.pushButton_13->click();
    QCOMPARE(w.tableWidget->rowCount(), 1);

    // Without keys a job that would speak does not start: the setting is named.
    w.pushButton->click();
    QVERIFY(!w.jobRunning());
    QCOMPARE(w.statusbar->currentMessage(), QString("缺少设置 jd_app_key：请点击“设置”填写后再试"));
    // The others each start a job thread (an empty table, a bad video: each fails fast).
    for (QPushButton *start : {w.pushButton_4, w.pushButton_9}) {
        // The spy must exist before the click, because the job may report its first value at once.
        // The changed caption is checked right after the click, before the event loop runs again:
        // the window sets it while it handles the click.
        QSignalSpy progress(&w, &MyMainWindow::_signal1);
        const QString caption = start->text();
        start->click();
        QCOMPARE(start->text(), QString("停止"));
        QTRY_VERIFY_WITH_TIMEOUT(!w.jobRunning(), 20000);
        QCOMPARE(start->text(), caption);
        // The first value of a save is 0, which puts the bar back whatever it showed. The merge is
        // left out, since the check is meant for the save alone.
        if (start != w.pushButton_9)
            QCOMPARE(progress.first().first().toString(), QString("0"));
    }
}

void MainWindowTest::dialogsOpenWhereTheirKindWasChosen_data() {
    // The kind does two jobs: it selects the button in the test and forms the settings key,
    // last_<kind>_folder. A new kind needs a branch of its own there, or it falls through to the
    // export button.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::newRow("导入txt") << "text"
                             << "第一章.txt";
    QTest::newRow("添加背景音乐") << "music"
                                  << "歌.mp3";
    QTest::newRow("添加视频") << "video"
                              << "家.mp4";
    QTest::newRow("背景图片") << "picture"
                              << "封面.png";
    QTest::newRow("导出") << "export"
                          << "第一集.mp3";
}

// Each file dialog opens where the user last chose a file of its kind (the
// home folder before that), also after the program starts again: the folder
// is kept in the settings, by a line of its own.
void MainWindowTest::dialogsOpenWhereTheirKindWasChosen() {
    QFETCH(QString, kind);
    QFETCH(QString, file);
    (void)loadSettings();
    // The load just before makes sure that the settings file exists, so `before` is the complete
    // file and any line added later stands out.
    const QString settingsFile = settingsFilePath();
    const QString before = readText(settingsFile);
    // The semicolon, comma and space are characters that an ini file can treat as a comment, a
    // list separator or padding. The folder reads back whole only because it is written in quotes,
    // as the expected line below shows.
    const QString folder = work_->path("我的;文件, 夹");
    QVERIFY(QDir().mkpath(folder));
    writeFile(folder + "/" + file, "今天天气很好。");
    QVERIFY(QDir().mkpath(work_->path("语音")));
    writeFile(work_->path("语音/1765000000000.mp3"), "mp3");
    QString opensIn;
    // Presses the button of the kind once and returns the folder its dialog was offered. Since the
    // choosers also return a file, each call makes the window remember that file's folder for the
    // next one.
    const auto choose = [&](MyMainWindow &w) {
        opensIn.clear();
        w.chooseFile = [&](const QString &, const QString &, const QString &start) {
            opensIn = start;
            return folder + "/" + file;
        };
        w.chooseExportPath = [&](const QString &suggested) {
            // The export is offered a whole file path rather than a folder, so the file name is
            // cut off to compare it with the others.
            opensIn = QFileInfo(suggested).path();
            return folder + "/" + file;
        };
        // Any question about replacing something is answered with yes, so that no dialog stops the
        // run when the same file is chosen again.
        w.confirmReplace = [](const QStringList &, const QStringList &) { return true; };
        if (kind == "text")
            w.pushButton_5->click();
        else if (kind == "music")
            w.pushButton_3->click();
        else if (kind == "video")
            w.pushButton_10->click();
        else if (kind == "picture")
            w.chooseBackgroundPicture();
        else
            w.exportButton->click();
        return opensIn;
    };
    {
        // The first dialog opens at home and the second, in the same window, at the chosen folder.
        // The window then goes out of scope, so the third can know the folder only from the
        // settings file.
        MyMainWindow w(loadSettings());
        QCOMPARE(choose(w), QDir::homePath());
        QCOMPARE(choose(w), folder);
    }
    MyMainWindow again(loadSettings());
    QCOMPARE(choose(again), folder);
    // Three choices of the same folder have been made by now, yet the file may have grown by
    // exactly one line. Everything before that line must be untouched.
    const QString line = "last_" + kind + "_folder=\"" + folder + "\"\n";
    QCOMPARE(readText(settingsFile), before + line);
}

void MainWindowTest::exportProposesANameOfTheText_data() {
    QTest::addColumn<QString>("imported"); // file name|text, or empty
    QTest::addColumn<QString>("firstCue"); // empty: no subtitles
    QTest::addColumn<QString>("name");
    // The name comes from the first cue, without its punctuation: 《第一课》今天天气很好， becomes 第一课今天天气很好.
    // The imported file's name wins only while the saved speech is that file's text, which the
    // third row tells apart, and a cue with no words falls back to the stamp.
    QTest::newRow("typed") << ""
                           << "《第一课》今天天气很好，"
                           << "第一课今天天气很好";
    QTest::newRow("imported") << "第一章 开端.txt|今天天气很好，我们出去走走。"
                              << "今天天气很好，"
                              << "第一章 开端";
    QTest::newRow("imported, then another text saved") << "第二章.txt|明天要下雨了。"
                                                       << "今天天气很好，"
                                                       << "今天天气很好";
    QTest::newRow("Latin words") << ""
                                 << "Hello, AI world"
                                 << "Hello";
    QTest::newRow("no words") << ""
                              << "……"
                              << "1765000000000";
    QTest::newRow("no subtitles") << ""
                                  << ""
                                  << "1765000000000";
}

// 导出… proposes a name a person would give the speech: the imported file's,
// or the first words of its text, not the 13-digit stamp.
void MainWindowTest::exportProposesANameOfTheText() {
    QFETCH(QString, imported);
    QFETCH(QString, firstCue);
    QFETCH(QString, name);
    QVERIFY(QDir().mkpath(work_->path("语音")));
    writeFile(work_->path("语音/1765000000000.mp3"), "mp3");
    // The subtitles share the speech's stem, which is how the export can find the text belonging
    // to the newest file. The second cue is there so that a name built from more than the first
    // one would be noticed.
    if (!firstCue.isEmpty())
        writeFile(work_->path("语音/1765000000000.ass"),
                  ("[Events]\nDialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,," + firstCue +
                   "\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,后面的话\n")
                      .toUtf8());
    MyMainWindow w(completeSettings());
    if (!imported.isEmpty()) {
        // The data packs name and text into one string around "|". section() with the single index
        // 1 returns everything after the first bar, so a text may itself contain one.
        writeFile(work_->path(imported.section('|', 0, 0)), imported.section('|', 1).toUtf8());
        QVERIFY(w.importTextFile(work_->path(imported.section('|', 0, 0))));
    }
    QString suggested;
    // Returning an empty path cancels the export once the proposal has been caught, so nothing is
    // written to the home folder.
    w.chooseExportPath = [&](const QString &path) {
        suggested = path;
        return QString();
    };
    w.exportButton->click();
    QCOMPARE(suggested, QDir::homePath() + "/" + name + ".mp3");
}

void MainWindowTest::moreSoftwareWithoutABrowser_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::newRow("no browser") << "https://example.org/more"
                                << "无法打开网页：没有可用的浏览器（https://example.org/more）";
    QTest::newRow("no address") << ""
                                << "无法打开网页：请检查设置中的 more_software_url";
    // A value that cannot be an address gets the same answer as an empty one: look at the setting.
    // The browser is blamed only when the address itself is usable, as in the first row.
    QTest::newRow("not an address") << "更多 软件"
                                    << "无法打开网页：请检查设置中的 more_software_url";
}

// 更多软件 says whether the browser or the setting is missing.
void MainWindowTest::moreSoftwareWithoutABrowser() {
    QFETCH(QString, address);
    QFETCH(QString, message);
    // A desktop without any browser: none named, none on the search path.
    QVERIFY(QDir().mkpath(work_->path("empty-bin")));
    const ScopedEnv path("PATH", work_->path("empty-bin").toLocal8Bit());
    const ScopedEnv browser("BROWSER", QByteArray());
    const ScopedEnv defaultBrowser("DEFAULT_BROWSER", QByteArray());
    AppSettings settings = completeSettings();
    settings.moreSoftwareUrl = address;
    MyMainWindow w(settings);
    w.pushButton_6->click();
    QCOMPARE(w.statusbar->currentMessage(), message);
}

void MainWindowTest::progressChannelAcrossThreads() {
    MyMainWindow w(completeSettings());
    QSignalSpy bar(w.progressBar, &QProgressBar::valueChanged);
    // The signal is emitted outside the GUI thread, so Qt queues the delivery instead of calling
    // the slot directly. Jobs report in the same way from their own threads, without touching a
    // widget there.
    std::thread job([&w] {
        // Starting from 0, the bar moves to 35, ignores 101, -1 and abc, moves to 100 and ignores
        // 250. That makes two changes. If values out of range were clamped instead, -1 would take
        // the bar to 0 and add changes.
        for (const char *value : {"35", "101", "-1", "abc", "100", "250"})
            emit w._signal1(value);
    });
    job.join();
    QCOMPARE(w.progressBar->value(), 0); // nothing is delivered until the GUI thread runs
    QTRY_COMPARE(bar.size(), 2);
    QCOMPARE(bar[0].first().toInt(), 35);
    QCOMPARE(bar[1].first().toInt(), 100);
    // Gives a late event the time to arrive; the count of two was reached before the last value
    // was necessarily handled.
    QTest::qWait(20);
    QCOMPARE(w.progressBar->value(), 100);

    std::thread labeller([&w] { emit w._signal7("建议视频时长大于等于00:00:03"); });
    labeller.join();
    QTRY_COMPARE(w.label_7->text(), QString("建议视频时长大于等于00:00:03"));
}

void MainWindowTest::segmentTableRows() {
    MyMainWindow w(completeSettings());
    QTableWidget *t = w.tableWidget;
    w.modechange();
    w.addrow();
    QCOMPARE(t->rowCount(), 1);
    // The control row's voice box starts at 不一致 and the other three at 全部与2一致: by default each
    // segment has its own voice but shares speed, pitch and pause. The 2 counts rows from one, so
    // it means table row 1.
    QCOMPARE(itemsOf(boxAt(t, 0, 1)), (QStringList{"不一致", "全部与2一致"}));
    for (int c = 2; c <= 4; ++c)
        QCOMPARE(itemsOf(boxAt(t, 0, c)), (QStringList{"全部与2一致", "不一致"}));
    QCOMPARE(boxAt(t, 0, 1)->styleSheet(), QString("QComboBox{margin:3px}"));
    // The control row by itself gives no segment, both when the table is read directly and when
    // the job inputs are collected.
    QVERIFY(readSegmentTable(t).isEmpty());
    QVERIFY(w.jobInputs().segmentRows.isEmpty());

    w.addrow();
    QCOMPARE(t->rowCount(), 2);
    QCOMPARE(itemsOf(boxAt(t, 1, 4)),
             (QStringList{"后不停顿", "后接停顿1秒", "后接停顿2秒", "后接停顿3秒"}));
    QList<SegmentRow> rows = readSegmentTable(t);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].text, QString()); // never typed into
    QCOMPARE(rows[0].voiceLabel, QString("静静-女声"));
    QCOMPARE(rows[0].speedLabel, QString("正常-2级"));
    QCOMPARE(rows[0].pitchLabel, QString("正常"));
    QCOMPARE(rows[0].pauseLabel, QString("后不停顿"));

    t->setItem(1, 0, new QTableWidgetItem("第一段"));
    // Index 4 of the voices is 磊磊-男声 and index 2 of the pauses is 后接停顿2秒; index 1 in the control
    // row's pause box is 不一致. None of them is the first item, so a rebuild of the rows that lost a
    // choice would show.
    boxAt(t, 1, 1)->setCurrentIndex(4);
    boxAt(t, 1, 4)->setCurrentIndex(2);
    boxAt(t, 0, 4)->setCurrentIndex(1);
    w.addrow();
    // Every row keeps its choices; only the new row starts at the first items.
    QCOMPARE(t->rowCount(), 3);
    QCOMPARE(t->item(1, 0)->text(), QString("第一段"));
    QCOMPARE(boxAt(t, 1, 1)->currentText(), QString("磊磊-男声"));
    QCOMPARE(boxAt(t, 1, 4)->currentText(), QString("后接停顿2秒"));
    QCOMPARE(boxAt(t, 0, 4)->currentText(), QString("不一致"));
    QCOMPARE(boxAt(t, 2, 1)->currentText(), QString("静静-女声"));
    QVERIFY(boxAt(t, 0, 2)->toolTip().contains("第 2 行"));
}

// A speed cell holding text that is none of its box's captions: no voice can
// be asked for, so no job starts, and the status bar says the save failed.
void MainWindowTest::segmentCellOutsideItsBoxStartsNoJob() {
    MyMainWindow w(completeSettings());
    QTableWidget *t = w.tableWidget;
    w.modechange();
    w.addrow();
    w.addrow();
    t->setItem(1, 0, new QTableWidgetItem("第一段"));
    t->setItem(1, 2, new QTableWidgetItem("飞快"));
    // The slot is called directly, and the outcome is checked as soon as it returns, without
    // waiting: the job is refused before a thread starts. The button keeps its caption and no 语音
    // folder appears.
    w.starting();
    QCOMPARE(w.statusbar->currentMessage(), QString("任务失败：请重试，详情见程序输出"));
    QCOMPARE(w.pushButton_4->text(), QString("保存语音"));
    QVERIFY(!QDir(QDir::currentPath() + "/语音").exists());
}

void MainWindowTest::segmentTableControlRow() {
    MyMainWindow w(completeSettings());
    QTableWidget *t = w.tableWidget;
    w.modechange();
    for (int i = 0; i < 4; ++i)
        w.addrow();
    // The columns are voice, speed, pitch and pause, as item indices. Within each column the three
    // numbers differ, for example 1, 4 and 6 for the voices, so a segment that follows row 2 can
    // never be mistaken for one that kept its own choice.
    const QList<QList<int>> choices{{1, 1, 1, 1}, {4, 2, 2, 3}, {6, 0, 0, 2}};
    for (int r = 0; r < 3; ++r) {
        t->setItem(r + 1, 0, new QTableWidgetItem(QString("段%1").arg(r + 1)));
        for (int c = 1; c <= 4; ++c)
            boxAt(t, r + 1, c)->setCurrentIndex(choices[r][c - 1]);
    }
    // The control row is never spoken: its text takes no typing.
    QVERIFY(!(t->item(0, 0)->flags() & Qt::ItemIsEditable));
    QList<SegmentRow> rows = readSegmentTable(t);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1].text, QString("段2"));
    // Voice differs per row; speed, pitch and pause follow row 2.
    QCOMPARE(rows[0].voiceLabel, QString("冬冬-男声"));
    QCOMPARE(rows[1].voiceLabel, QString("磊磊-男声"));
    QCOMPARE(rows[2].voiceLabel, QString("萌萌-女童"));
    // The first segment's own choices are 快速-3级, 低 and 后接停顿1秒 (index 1 in each box). The other two
    // were set to different ones, which are overridden while the control row says to follow.
    for (const SegmentRow &row : rows) {
        QCOMPARE(row.speedLabel, QString("快速-3级"));
        QCOMPARE(row.pitchLabel, QString("低"));
        QCOMPARE(row.pauseLabel, QString("后接停顿1秒"));
    }
    // Both switches are turned the other way. Now the pauses are each segment's own again, 3 and 2
    // seconds, so the choices were only overridden and not overwritten, while the third voice
    // becomes the first segment's 冬冬-男声.
    boxAt(t, 0, 4)->setCurrentText("不一致");
    boxAt(t, 0, 1)->setCurrentText("全部与2一致");
    rows = readSegmentTable(t);
    QCOMPARE(rows[1].pauseLabel, QString("后接停顿3秒"));
    QCOMPARE(rows[2].pauseLabel, QString("后接停顿2秒"));
    QCOMPARE(rows[2].voiceLabel, QString("冬冬-男声"));
    QCOMPARE(w.jobInputs().segmentRows.size(), 3);
}

void MainWindowTest::modeSwitching() {
    MyMainWindow w(completeSettings());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.textEdit->setText("我的文字");
    w.pushButton_12->click();
    QCOMPARE(w.mode(), QString("2"));
    // The editor and the three choices with their labels belong to the text mode. They are hidden,
    // not destroyed: the text is still read from the hidden editor just below.
    for (QWidget *hidden : QList<QWidget *>{w.textEdit, w.comboBox, w.comboBox_2, w.comboBox_3,
                                            w.label, w.label_2, w.label_6})
        QVERIFY(!hidden->isVisible());
    QVERIFY(w.tableWidget->isVisible() && w.pushButton_13->isVisible());
    QCOMPARE(w.textEdit->toPlainText(), QString("我的文字"));
    const QTableWidgetItem *header = w.tableWidget->horizontalHeaderItem(2);
    QCOMPARE(header->text(), QString("语速"));
    QCOMPARE(header->font().family(), QString("song"));
    QCOMPARE(header->font().pointSize(), 8);
    QVERIFY(header->font().bold());
    QCOMPARE(header->foreground().color(), QColor(Qt::black));
    QCOMPARE(header->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
    w.pushButton_13->click();
    w.pushButton_13->click();

    w.pushButton_12->click();
    QCOMPARE(w.mode(), QString("1"));
    // Switching back keeps what was typed.
    QCOMPARE(w.textEdit->toPlainText(), QString("我的文字"));
    QVERIFY(w.textEdit->isVisible() && w.comboBox->isVisible());
    QVERIFY(!w.tableWidget->isVisible() && !w.pushButton_13->isVisible());
    // Back in the table mode the two rows added earlier are still there. Switching changes what is
    // shown and clears neither side.
    w.pushButton_12->click();
    QCOMPARE(w.tableWidget->rowCount(), 2);
}

void MainWindowTest::importText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The three kinds of line ending all become a single line feed. In the mixed row each of the
    // three breaks counts once: CR LF gives one new line, not two.
    QTest::newRow("CR LF") << QByteArray("第一行\r\n第二行\r\n") << "第一行\n第二行\n";
    QTest::newRow("CR") << QByteArray("第一行\r第二行") << "第一行\n第二行";
    QTest::newRow("LF") << QByteArray("第一行\n\n第二行") << "第一行\n\n第二行";
    QTest::newRow("mixed") << QByteArray("a\r\nb\rc\nd") << "a\nb\nc\nd";
    // An empty file is a valid import: the editor ends up empty instead of keeping the welcome
    // text.
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF你好\r\n世界") << "你好\n世界";
    // The length is given because the data contains zero bytes. Without it the constructor would
    // stop at the first one and the end of the text would be missing.
    QTest::newRow("UTF-16 LE with its mark")
        << QByteArray("\xFF\xFE\x60\x4F\x7D\x59\x0D\x00\x0A\x00", 10) << "你好\n";
    QTest::newRow("UTF-16 BE with its mark") << QByteArray("\xFE\xFF\x4F\x60\x59\x7D", 6) << "你好";
    // 你好，世界 in GBK, as Chinese Windows saves a .txt.
    QTest::newRow("GBK") << QByteArray("\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\r\n")
                         << "你好，世界\n";
}

void MainWindowTest::importText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    MyMainWindow w(completeSettings());
    // The file name holds a space and Chinese characters, so the path has to survive as well as
    // the content.
    writeFile(work_->path("导入 文本.txt"), bytes);
    w.chooseFile = [&](const QString &, const QString &, const QString &) {
        return work_->path("导入 文本.txt");
    };
    w.pushButton_5->click();
    QCOMPARE(w.textEdit->toPlainText(), text);
    QCOMPARE(w.jobInputs().text, text);
}

void MainWindowTest::importThatFailsKeepsTheEditor() {
    MyMainWindow w(completeSettings());
    // A PNG's first bytes, and bytes that neither UTF-8 nor GB18030 reads.
    writeFile(work_->path("picture.txt"), QByteArray("\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR", 16));
    writeFile(work_->path("bad.txt"), QByteArray("\x80\xff\xfe not text"));
    // In order: a binary file, text in no known encoding, a file that does not exist and a folder.
    // The last two get the same message, with the path that could not be opened.
    const QList<QPair<QString, QString>> cases{
        {work_->path("picture.txt"), "这不是文本文件：请选择 .txt 文本文件"},
        {work_->path("bad.txt"), "无法识别文件的编码：请把它存为 UTF-8 或 GBK 文本"},
        {work_->path("missing.txt"), "无法打开文件：" + work_->path("missing.txt")},
        {work_->path(), "无法打开文件：" + work_->path()}};
    // All four run in one window, so each message also has to replace the one before it, and the
    // editor must still show its first text after every failure.
    for (const auto &c : cases) {
        w.chooseFile = [&](const QString &, const QString &, const QString &) { return c.first; };
        w.pushButton_5->click();
        QCOMPARE(w.textEdit->toPlainText(), kWelcome);
        QCOMPARE(w.statusbar->currentMessage(), c.second);
    }
    // A good file after them: the last complaint no longer stands.
    writeFile(work_->path("good.txt"), "好的文本。");
    w.chooseFile = [&](const QString &, const QString &, const QString &) {
        return work_->path("good.txt");
    };
    w.pushButton_5->click();
    QCOMPARE(w.textEdit->toPlainText(), QString("好的文本。"));
    QCOMPARE(w.statusbar->currentMessage(), QString("已导入 good.txt"));
}

void MainWindowTest::jobButtonsDisabledWhileAJobRuns() {
    SpeechdFixture service;
    QVERIFY(service.isRunning());
    AppSettings settings = completeSettings();
    settings.services = service.settings();
    MyMainWindow w(settings);
    w.pauseScale = kTestPauseScale;
    w.textEdit->setText("保存的时候按钮不能再按，界面也不能卡住。");
    QList<QPushButton *> jobButtons{w.pushButton, w.pushButton_4, w.pushButton_9};

    // Probe the event loop every 10 ms; a stall shows up as a long gap.
    QElapsedTimer clock;
    qint64 last = 0, longestGap = 0;
    QTimer probe;
    probe.setInterval(10);
    // The gap between two ticks is the time the GUI thread was busy. The lambda refers to locals
    // declared before the timer, and locals are destroyed in reverse order, so the timer is gone
    // before the variables it writes to.
    connect(&probe, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    probe.start();
    // The states below are checked before the event loop runs again. The buttons must be switched
    // within the click itself; otherwise a second click already waiting in the queue could start
    // another job.
    w.pushButton_4->click();
    // The running job's button stops it; the others cannot start another.
    QCOMPARE(w.pushButton_4->text(), QString("停止"));
    QVERIFY(!w.pushButton->isEnabled() && !w.pushButton_9->isEnabled());
    for (QWidget *input : QList<QWidget *>{w.pushButton_12, w.pushButton_2, w.pushButton_5,
                                           w.comboBox, w.comboBox_2})
        QVERIFY(!input->isEnabled());
    QTest::mouseClick(w.pushButton, Qt::LeftButton); // disabled: starts nothing
    // Waiting here runs the event loop, which delivers the job's signals and lets the probe tick.
    // The gaps measured are those of the save itself.
    QTRY_VERIFY_WITH_TIMEOUT(!w.jobRunning(), 60000);
    QCOMPARE(w.pushButton_4->text(), QString("保存语音"));
    probe.stop();
    for (QPushButton *b : jobButtons)
        QVERIFY(b->isEnabled());
    QCOMPARE(w.progressBar->value(), 100);
    // Only a job wrongly run on the GUI thread stalls the loop for a second;
    // the tighter figure is the benchmark's to measure.
    QVERIFY2(longestGap < 1000, qPrintable(QString("event loop stalled %1 ms").arg(longestGap)));
    // This folder belongs to the preview, which the click on the disabled button asked for. That
    // it is empty shows the click did nothing.
    QCOMPARE(filesIn(work_->path("cache1"), "").size(), 0); // no preview ran
    const QStringList mp3s = filesIn(work_->path("语音"), ".mp3");
    QCOMPARE(mp3s.size(), 1);
    QVERIFY2(w.statusbar->currentMessage().startsWith("已保存 " + mp3s[0] + "，时长 "),
             qPrintable(w.statusbar->currentMessage()));
}

// A failure is shown in words until the next job starts, and the buttons come back.
void MainWindowTest::failedSaveIsShownInTheStatusBar() {
    SpeechdFixture service;
    QVERIFY(service.isRunning());
    AppSettings settings = completeSettings();
    settings.services = service.settings();
    // A key that is wrong but not empty passes the check for missing settings, so the refusal has
    // to come from the service and be passed on with its code.
    settings.services.jdSecretKey = QString(32, 'e');
    MyMainWindow w(settings);
    w.pauseScale = kTestPauseScale;
    w.textEdit->setText("密钥不对的时候要告诉用户。");
    w.pushButton_4->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.jobRunning(), 60000);
    QCOMPARE(w.statusbar->currentMessage(),
             QString("密钥被拒绝（代码 10047：invalid sign）：请检查设置中的密钥"));
    // After a failure the bar is back at 0: nothing looks as if it still ran.
    QCOMPARE(w.progressBar->value(), 0);
    // The new job's own message replaces the old failure as soon as it starts. The preview uses
    // the same wrong key and ends with the same complaint, which shows that both jobs report
    // failures in this way.
    w.pushButton->click();
    QVERIFY(w.statusbar->currentMessage().startsWith("正在"));
    QTRY_VERIFY_WITH_TIMEOUT(!w.jobRunning(), 60000);
    QVERIFY(w.statusbar->currentMessage().startsWith("密钥被拒绝"));
}

// The window keeps its connection to a service between saves: when the
// service has gone meanwhile, the next save says so and the first stays.
void MainWindowTest::serviceGoneAfterASave() {
    // Held by a pointer so that the service can be shut down in the middle of the test while the
    // window and its open connection live on.
    auto service = std::make_unique<SpeechdFixture>();
    QVERIFY(service->isRunning());
    AppSettings settings = completeSettings();
    settings.services = service->settings();
    // The service's own CA file goes with it; the window's copy stays.
    settings.services.caFile = work_->path("ca.pem");
    QVERIFY(QFile::copy(service->caFile(), settings.services.caFile));
    MyMainWindow w(settings);
    w.pauseScale = kTestPauseScale;
    w.textEdit->setText("第一次保存会成功。");
    w.pushButton_4->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.jobRunning(), 60000);
    QVERIFY2(w.statusbar->currentMessage().startsWith("已保存"),
             qPrintable(w.statusbar->currentMessage()));
    // The list of the first save's files is compared again after the failed one: a save that
    // cannot reach the service must neither remove the earlier result nor leave part of a new one.
    const QStringList saved = QDir(work_->path("语音")).entryList(QDir::Files);
    QVERIFY(!saved.isEmpty());

    service.reset();
    w.textEdit->setText("服务已经停了。");
    QElapsedTimer clock;
    clock.start();
    w.pushButton_4->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.jobRunning(), 30000);
    // The wait above allows twice as long as this limit, so a slow failure is reported here with
    // the time it took and not just as a timeout.
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(w.statusbar->currentMessage(),
             QString("语音服务无法连接：请检查设置中的服务地址和网络"));
    QCOMPARE(QDir(work_->path("语音")).entryList(QDir::Files), saved);
}

// Closing the window during a save asks first: 继续 leaves the window and
// the job as they were; 停止并关闭 stops the job as 停止 does, the window
// goes at once, and within seconds the earlier save is back.
void MainWindowTest::closingDuringASaveAsks() {
    SpeechdFixture service;
    QVERIFY(service.isRunning());
    AppSettings settings = completeSettings();
    settings.services = service.settings();
    QVERIFY(QDir().mkpath(work_->path("语音")));
    // An earlier save, speech and subtitles. The new save has to put it aside while it works, and
    // both files must be back when the job is stopped.
    QVERIFY(QFile::copy(work_->path("system/1s.mp3"), work_->path("语音/1700000000000.mp3")));
    writeFile(work_->path("语音/1700000000000.ass"), "[Script Info]\n");
    QElapsedTimer clock;
    QStringList asked;
    {
        MyMainWindow w(settings);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Captured by reference, so changing it switches the answer from "go on" to "stop and
        // close" without setting the function again.
        bool closeIt = false;
        w.confirmClose = [&](const QString &job) {
            asked << job;
            return closeIt;
        };
        w.textEdit->setText("服务很慢的时候关闭窗口。#fault:delay:25000#");
        w.pushButton_4->click();
        // Once the service has a request, the save is truly under way and is waiting for the
        // delayed answer. Closing before that point could hit a job that has not begun its work.
        QTRY_VERIFY(!service.requests().isEmpty());
        w.close();
        QVERIFY(w.isVisible() && w.jobRunning());
        QCOMPARE(w.pushButton_4->text(), QString("停止"));
        closeIt = true;
        // The clock covers the second close, stopJobs() and the window's destructor at the end of
        // the block. It stays within the limit only if the pending request is abandoned; waiting
        // for the delayed answer would take far longer.
        clock.start();
        w.close();
        QVERIFY(!w.isVisible());
        w.stopJobs();
    }
    QCOMPARE(asked, (QStringList{"保存语音", "保存语音"}));
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(filesIn(work_->path("语音"), ""),
             (QStringList{"1700000000000.ass", "1700000000000.mp3"}));
    QVERIFY(!QDir(work_->path("语音.kept")).exists());
    // Without a job the window closes without a word.
    MyMainWindow idle(settings);
    idle.show();
    // This answer would keep the window open if the question were asked. That the window is hidden
    // and the list still has two entries shows that nobody asked.
    idle.confirmClose = [&](const QString &job) {
        asked << job;
        return false;
    };
    idle.close();
    QVERIFY(!idle.isVisible());
    QCOMPARE(asked.size(), 2);
}

// The close question goes away by itself when the job it asks about ends
// meanwhile: the window stays, and shows how the job ended.
void MainWindowTest::closeQuestionGoesWhenTheJobEnds() {
    SpeechdFixture service;
    QVERIFY(service.isRunning());
    AppSettings settings = completeSettings();
    settings.services = service.settings();
    MyMainWindow w(settings);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.comboBox->setCurrentText("磊磊-男声");
    w.textEdit->setText("服务稍慢的时候#fault:delay:1500#关闭窗口。");
    w.pushButton_4->click();
    QTRY_VERIFY(!service.requests().isEmpty());
    QString asked;
    // confirmClose is left as the window has it, so close() opens the real question and runs an
    // event loop of its own. This timer fires inside that loop and notes the title; code placed
    // after close() would run too late to see the dialog.
    QTimer::singleShot(0, &w, [&] {
        if (QWidget *question = QApplication::activeModalWidget())
            asked = question->windowTitle();
    });
    // A question left standing after the job is answered here, late, so
    // that the test ends.
    QTimer::singleShot(20000, &w, [] {
        if (QWidget *question = QApplication::activeModalWidget())
            question->close();
    });
    QElapsedTimer clock;
    clock.start();
    w.close();
    QCOMPARE(asked, QString("关闭窗口"));
    // The rescue timer closes a question that is still open after 20 seconds, past this limit. If
    // the question did not go away by itself, the test fails here instead of hanging.
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    // The question that went away counts as "do not close": the window is still there, and its
    // status bar shows how the save ended.
    QVERIFY(w.isVisible() && !w.jobRunning());
    QVERIFY2(w.statusbar->currentMessage().startsWith("已保存"),
             qPrintable(w.statusbar->currentMessage()));
}

// A text whose synthesis would take over an hour is said before the save
// starts: declined, nothing is sent; a short text is not asked about.
void MainWindowTest::longSaveAsksFirst() {
    SpeechdFixture service;
    QVERIFY(service.isRunning());
    AppSettings settings = completeSettings();
    settings.services = service.settings();
    MyMainWindow w(settings);
    QStringList asked;
    bool start = false;
    w.confirmLongSave = [&](const QString &estimate) {
        asked << estimate;
        return start;
    };
    // Each repetition is 15 characters with its line break, so the editor holds 225,000. The
    // estimate is made from the text alone, before anything is sent.
    w.textEdit->setPlainText(QString("一本很长的书读上十几个小时。\n").repeated(15000));
    w.pushButton_4->click();
    QCOMPARE(asked, QStringList{"这段文字约能合成 13.5 小时的语音，预计合成需要约 1.4 小时"});
    // Declining leaves the window as if the button had not been pressed, with the caption it had.
    // After consent the same click does start the job.
    QVERIFY(!w.jobRunning());
    QCOMPARE(w.pushButton_4->text(), QString("保存语音"));
    start = true;
    w.pushButton_4->click();
    QVERIFY(w.jobRunning());
    // The consent is all that had to be shown, so the long job is stopped at once instead of being
    // synthesised.
    w.stopJobs();
    QTRY_VERIFY_WITH_TIMEOUT(!w.jobRunning(), 20000);
    w.textEdit->setPlainText("一句话。");
    w.pushButton_4->click();
    QCOMPARE(asked.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!w.jobRunning(), 30000);
}

void MainWindowTest::stopButtonStopsTheJob_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("during synthesis") << "synthesis";
    QTest::newRow("during the join") << "join";
    QTest::newRow("during a merge") << "merge";
}

// 停止 on the running job's button: within a second the job has ended, no
// ffmpeg of it runs, the earlier results are as they were, the bar is 0.
void MainWindowTest::stopButtonStopsTheJob() {
    QFETCH(QString, when);
    SpeechdFixture service;
    QVERIFY(service.isRunning());
    AppSettings settings = completeSettings();
    settings.services = service.settings();
    QVERIFY(QDir().mkpath(work_->path("语音")));
    QVERIFY(QFile::copy(work_->path("system/3s.mp3"), work_->path("语音/1700000000000.mp3")));
    // The subtitles cover the three seconds of the speech beside them. For the merge they are the
    // input that gets burnt in; for the two save cases they belong to the earlier result that must
    // come back.
    writeFile(work_->path("语音/1700000000000.ass"),
              "[Events]\nDialogue: 0,0:00:00.00,0:00:03.00,Default,,0,0,0,,停一停\n");
    QVERIFY(QDir().mkpath(work_->path("视频")));
    // Plain text instead of a video makes any change visible: a merge that wrote over the file,
    // even in part, could not leave these words in it.
    writeFile(work_->path("视频/含字幕视频.mp4"), "earlier video");
    MyMainWindow w(settings);
    w.pauseScale = kTestPauseScale;
    QPushButton *button = w.pushButton_4;
    if (when == "synthesis") {
        w.textEdit->setText("服务很慢，用户按了停止。#fault:delay:25000#");
    } else if (when == "join") {
        // Minutes of speech in many chunks: a join that moves the bar.
        QString text;
        // The sentences are numbered, so no two are alike, and a line break follows every twelfth.
        // At 2400 characters and more the text is cut into many chunks, which gives the join
        // enough to do to report progress.
        for (int i = 0; text.size() < 2400; ++i)
            text += QString("第%1句话要说得清楚一些。").arg(i) + (i % 12 == 11 ? "\n" : "");
        w.textEdit->setText(text);
    } else {
        button = w.pushButton_9;
        // ffmpeg's own test pattern supplies the picture, ten seconds of it, so the test needs no
        // video file. The path is put into the label directly, as if the user had chosen it.
        QVERIFY(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                             "testsrc=size=640x360:rate=25", "-t", "10", "-c:v",
                                             "libx264", "-preset", "ultrafast", "-pix_fmt",
                                             "yuv420p", work_->path("long.mp4")}) == 0);
        w.label_8->setText(work_->path("long.mp4"));
    }
    QElapsedTimer clock;
    // Pressed at the moment the job reaches the stage.
    auto press = [&] {
        // The clock serves as the flag "already pressed" too: it is invalid until it is started.
        // Without this check a later progress value could click again after the job had ended, and
        // the same button would then start a new one.
        if (!clock.isValid()) {
            clock.start();
            button->click();
        }
    };
    // The save's bar goes past 60 when the chunks are done and shows 90 at the subtitles, so a
    // value in between means the join. With the window as context object the lambda runs in the
    // GUI thread, though the job emits elsewhere, and may click a button.
    connect(&w, &MyMainWindow::_signal1, &w, [&](const QString &value) {
        if (when == "join" && value.toInt() > 60 && value.toInt() < 90)
            press();
    });
    // The merge is recognised by the name of its stage instead of by a number. The string must
    // match the job's own text exactly, or the button is never pressed and the wait below runs
    // out.
    connect(&w, &MyMainWindow::jobStage, &w, [&](const QString &stage) {
        if (when == "merge" && stage == "正在烧录字幕")
            press();
    });
    button->click();
    QCOMPARE(button->text(), QString("停止"));
    // Synthesis needs no signal: the request's arrival at the service shows that the stage is
    // reached, and the delay asked for in the text keeps the job there.
    if (when == "synthesis") {
        QTRY_VERIFY(!service.requests().isEmpty());
        press();
    }
    // Two separate waits: up to a minute for the job to reach its stage, then one second from the
    // press until it has ended. The slow part of the work does not count against the stop.
    QTRY_VERIFY_WITH_TIMEOUT(clock.isValid(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.jobRunning(), 1000);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(w.statusbar->currentMessage(), QString("已停止"));
    QCOMPARE(w.progressBar->value(), 0);
    QVERIFY(button->text() != "停止" && w.pushButton->isEnabled() && w.pushButton_12->isEnabled());
    QCOMPARE(filesIn(work_->path("语音"), ""),
             (QStringList{"1700000000000.ass", "1700000000000.mp3"}));
    QVERIFY(!QDir(work_->path("语音.kept")).exists());
    QCOMPARE(filesIn(work_->path("视频"), ""), QStringList{"含字幕视频.mp4"});
    QCOMPARE(readText(work_->path("视频/含字幕视频.mp4")), QString("earlier video"));
    // The merge's working files in the work folder. All of them must be gone after a stop at any
    // stage, so that the next job does not find half-written ones.
    for (const char *temporary : {"final.ass", "mid.mp4", "final.mp4", "finalx.mp3", "outputy.mp4"})
        QVERIFY(!QFile::exists(work_->path(temporary)));
    // pgrep exits 1 when no process matches.
    QVERIFY(QProcess::execute("pgrep", {"-f", "ffmpeg.*" + work_->path()}) == 1);
}

// A save killed mid-way left the earlier save aside and a half-made one in
// 语音: the next start puts the earlier one back and says so.
void MainWindowTest::killedSaveIsRestoredAtStartUp() {
    QVERIFY(QDir().mkpath(work_->path("语音.kept")));
    writeFile(work_->path("语音.kept/1700000000000.mp3"), "earlier");
    QVERIFY(QDir().mkpath(work_->path("语音")));
    writeFile(work_->path("语音/1800000000000.mp3"), "half");
    MyMainWindow w(completeSettings());
    // The stamp does not decide which one stays: 1800000000000 is the later of the two and is
    // removed all the same. A 语音.kept folder left behind is the sign that the save beside it never
    // finished, and its content replaces that save entirely.
    QCOMPARE(filesIn(work_->path("语音"), ""), QStringList{"1700000000000.mp3"});
    QVERIFY(!QDir(work_->path("语音.kept")).exists());
    // The restoring is done by the constructor, before the window is shown, so the message is
    // there without any wait.
    QVERIFY(w.statusbar->currentMessage().contains("已恢复之前保存的语音"));
}

// work_folder=~ names a folder full of the user's own things, some under
// the names the jobs empty: the window works in a folder of its own inside
// it, says so once, and a save, a preview and a merge leave the rest alone.
void MainWindowTest::workFolderOfOthersKeepsTheirFiles() {
    const QString home = work_->path("home");
    const QMap<QString, QByteArray> own{{"视频/家庭.mp4", "family video"},
                                        {"cache/笔记.txt", "notes"},
                                        {"语音/留言.mp3", "a message"},
                                        {"final.mp4", "a video of the same name"}};
    for (auto file = own.begin(); file != own.end(); ++file) {
        QVERIFY(QDir().mkpath(QFileInfo(home + "/" + file.key()).path()));
        writeFile(home + "/" + file.key(), file.value());
    }
    const ScopedEnv homeEnv("HOME", home.toLocal8Bit());
    const WorkFolderChoice choice = settleWorkFolder("~", false, home, work_->path(), QString());
    // Because the home folder already holds other files, the choice falls on a folder named
    // Talvorin inside it, with one notice that names the place.
    QCOMPARE(choice.folder, home + "/Talvorin");
    QCOMPARE(choice.notices.size(), 1);
    QVERIFY2(windowText(choice.notices[0]).contains(choice.folder),
             qPrintable(windowText(choice.notices[0])));
    // The jobs write to paths relative to the current folder, so this step is what sends them to
    // the new place. Left out, they would work wherever the process happened to be.
    QVERIFY(QDir::setCurrent(choice.folder));

    SpeechdFixture service;
    QVERIFY(service.isRunning());
    AppSettings settings = completeSettings();
    settings.services = service.settings();
    MyMainWindow w(settings);
    w.pauseScale = kTestPauseScale;
    w.textEdit->setText("家里的文件一个都不能少。");
    // A merge needs a picture, and no video is chosen here. The plain colour supplies one, so the
    // last job of the loop below can run to its end.
    w.chooseColour = [](const QColor &) { return QColor("#336699"); };
    w.chooseBackgroundColour();
    // The order matters: the save comes first because the merge needs its speech and subtitles.
    for (QPushButton *job : {w.pushButton_4, w.pushButton, w.pushButton_9}) {
        job->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.jobRunning(), 60000);
        QVERIFY2(!w.statusbar->currentMessage().contains("失败"),
                 qPrintable(w.statusbar->currentMessage()));
    }
    QVERIFY(QFileInfo(choice.folder + "/视频/含字幕视频.mp4").size() > 0);
    QCOMPARE(filesIn(choice.folder + "/语音", ".mp3").size(), 1);
    for (auto file = own.begin(); file != own.end(); ++file)
        QCOMPARE(readText(home + "/" + file.key()), QString::fromUtf8(file.value()));
    // The user's own 视频 folder exists, and its name is the one the merge writes to. The result
    // must be in the chosen folder and not here.
    QVERIFY(!QFileInfo::exists(home + "/视频/含字幕视频.mp4"));

    // The next start works there again without a word.
    const WorkFolderChoice again = settleWorkFolder("~", false, home, work_->path(), QString());
    QCOMPARE(again.folder, choice.folder);
    QVERIFY(again.notices.isEmpty());
}

void MainWindowTest::pitchBoxOnlyForVoicesWithPitch() {
    MyMainWindow w(completeSettings());
    QVERIFY(!w.comboBox_3->isEnabled()); // 静静 is a JD voice
    QVERIFY(w.comboBox_3->toolTip().contains("一种音调"));
    w.comboBox->setCurrentText("磊磊-男声");
    QVERIFY(w.comboBox_3->isEnabled());
    // A segment row's pitch follows the voice it is spoken in the same way:
    // its own, or row 2's where the control row says so.
    w.modechange();
    w.addrow();
    w.addrow();
    w.addrow();
    QTableWidget *t = w.tableWidget;
    // Table row 1 starts with the first voice, 静静, so its pitch box is shut and says why. Once the
    // voice has a pitch the box opens and the explanation goes away.
    QComboBox *rowPitch = boxAt(t, 1, 3);
    QVERIFY(!rowPitch->isEnabled() && rowPitch->toolTip().contains("一种音调"));
    boxAt(t, 1, 1)->setCurrentText("磊磊-男声");
    QVERIFY(rowPitch->isEnabled() && rowPitch->toolTip().isEmpty());
    QVERIFY(!boxAt(t, 2, 3)->isEnabled());
    // The third row's own voice is still 静静, but now it is spoken in row 2's voice, 磊磊, so its
    // pitch box opens. The box follows the voice actually used and not the one shown in its row.
    boxAt(t, 0, 1)->setCurrentText("全部与2一致");
    QVERIFY(boxAt(t, 2, 3)->isEnabled());
    // One change in table row 1 shuts two boxes: its own, and that of the row which follows it.
    boxAt(t, 1, 1)->setCurrentText("冬冬-男声");
    QVERIFY(!boxAt(t, 2, 3)->isEnabled() && !rowPitch->isEnabled());
}

// The pitch box follows the one "a job runs" state: shut while the job
// runs, open again once it has ended.
void MainWindowTest::pitchBoxFollowsTheRunningJob() {
    SpeechdFixture service;
    QVERIFY(service.isRunning());
    AppSettings settings = completeSettings();
    settings.services = service.settings();
    MyMainWindow w(settings);
    w.pauseScale = kTestPauseScale;
    // This voice has a pitch, so its box is open before the save. With the first voice it would be
    // shut in any case, and the check during the job would show nothing.
    w.comboBox->setCurrentText("磊磊-男声");
    w.textEdit->setText("慢一点。#fault:delay:1500#");
    w.pushButton_4->click();
    QVERIFY(w.jobRunning());
    QVERIFY(!w.comboBox_3->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!w.jobRunning(), 30000);
    QVERIFY(w.comboBox_3->isEnabled());
}

void MainWindowTest::settingValues_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("notice"); // part of it; "" for none
    QTest::newRow("nan") << QByteArray("music_below_voice=nan") << "应为 0 到 40 之间的数";
    QTest::newRow("an old music level that is no number")
        << QByteArray("music_volume=nan") << "应为 0 到 100 之间的数";
    QTest::newRow("a loudness too loud") << QByteArray("loudness_target=-3") << "off 或 -40 到 -5";
    QTest::newRow("infinity") << QByteArray("music_fade_in=inf") << "应为 0 到 600 之间的数";
    QTest::newRow("a Chinese font") << QByteArray("subtitle_font=思源黑体") << "";
    QTest::newRow("a font with a comma") << QByteArray("subtitle_font=Foo,Bar") << "逗号";
    // A line break would end the style line in the subtitle file and start
    // one of the setting's own.
    QTest::newRow("a font with a line break")
        << QByteArray("subtitle_font=Noto Sans CJK SC\\nStyle: Evil") << "控制字符";
    QTest::newRow("a font with an escape")
        << QByteArray("subtitle_font=Noto\x1b[31m") << "控制字符";
    QTest::newRow("a font turned right to left")
        << QByteArray("subtitle_font=思源\u202E黑体") << "控制字符";
    QTest::newRow("a position") << QByteArray("subtitle_position=left")
                                << "（可选：bottom、middle、top）";
}

// What cannot be used is named with what can, the default kept; the file is
// UTF-8 both ways.
void MainWindowTest::settingValues() {
    QFETCH(QByteArray, line);
    QFETCH(QString, notice);
    const QString file = work_->path("talvorin.ini");
    writeFile(file, "[General]\n" + line + "\n");
    // Only the owner may read the file, as loadSettings() wants it. With wider permissions it
    // would add a notice about them, and the counts below would no longer be about the value
    // alone.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    const ScopedEnv config("TALVORIN_CONFIG", file.toLocal8Bit());
    const AppSettings s = loadSettings();
    // The notice has to name the key, taken from the part before "=", as well as the values that
    // are allowed. Naming only one of the two would not tell the user what to change.
    const QString name = QString::fromUtf8(line).section('=', 0, 0);
    if (notice.isEmpty()) {
        QVERIFY(s.notices.isEmpty());
    } else {
        QCOMPARE(s.notices.size(), 1);
        const QString said = windowText(s.notices[0]);
        QVERIFY2(said.contains(name) && said.contains(notice), qPrintable(said));
    }
    // The bad value's place is taken by the default: 18 dB, -16 LUFS and no fade. The other keys
    // are not affected by it. The font differs in just one row, the one without a notice.
    QCOMPARE(s.mix.belowVoiceDb, 18.0);
    QCOMPARE(s.loudness.lufs, -16.0);
    QCOMPARE(s.mix.fadeInSeconds, 0.0);
    QCOMPARE(s.subtitles.font,
             notice.isEmpty() ? QString("思源黑体") : QString("Noto Sans CJK SC"));
    // Writing the file keeps what was there, in UTF-8.
    QVERIFY(saveMusicBelowVoice(25));
    // Both sides are true or both are false: writing the music level keeps a good font line and
    // does not invent one where there was none.
    QCOMPARE(readText(file).contains("subtitle_font=思源黑体"), line.contains("思源黑体"));
    QVERIFY(readText(file).contains("music_below_voice=25"));
}

// A music level an earlier version kept in percent becomes decibels under
// the voice once, and the file says so from then on.
void MainWindowTest::oldMusicVolumeBecomesDecibels() {
    const QString file = work_->path("talvorin.ini");
    writeFile(file, "[General]\nmusic_volume=25\nloudness_target=off\n");
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    const ScopedEnv config("TALVORIN_CONFIG", file.toLocal8Bit());
    const AppSettings first = loadSettings();
    // A volume of 25 percent is a factor of 0.25, and 20 times its base-10 logarithm is about
    // -12.04, so the music lies 12 dB under the voice.
    QCOMPARE(first.mix.belowVoiceDb, 12.0);
    QVERIFY(!first.loudness.enabled);
    QCOMPARE(first.notices.size(), 1);
    QVERIFY2(windowText(first.notices[0]).contains("25%") &&
                 windowText(first.notices[0]).contains("12 dB"),
             qPrintable(windowText(first.notices[0])));
    QVERIFY(readText(file).contains("music_below_voice=12"));
    QVERIFY(!readText(file).contains("music_volume"));
    // The second load finds the new key and no old one. Nothing is left to convert, so the value
    // is the same and the user is not told again.
    const AppSettings second = loadSettings();
    QCOMPARE(second.mix.belowVoiceDb, 12.0);
    QVERIFY(second.notices.isEmpty());
}

void MainWindowTest::settingsWritersChangeOnlyTheirLines_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("environment"); // NAME=value, or empty
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QByteArray>("after");
    // Comments of both kinds, a blank line, keys the program does not know,
    // a value holding ";", odd spacing, and a section of someone else's.
    const QByteArray head = "# 我的设置\n"
                            "; 京东的密钥在下面\n"
                            "[General]\n"
                            "jd_app_key = abc  \n"
                            "more_software_url=https://example.org/?a=1;b=2\n"
                            "my_own_key=保留\n"
                            "\n";
    // The same key in somebody else's section. A writer that looked for the name without minding
    // the section would change this 3, which must come out of every row as it went in.
    const QByteArray tail = "[other]\n"
                            "music_below_voice=3\n";
    // The old line goes, and the new one is added at the end of [General], after the font's line
    // and before [other]. For the program to find it, it must not land at the end of the file.
    QTest::newRow("music_volume converted at start-up")
        << head + "music_volume=25\nsubtitle_font=Noto Sans CJK SC\n" + tail << QByteArray()
        << "load" << head + "subtitle_font=Noto Sans CJK SC\nmusic_below_voice=12\n" + tail;
    // The environment's 100 applies to this run alone. What is converted is the file's own 25,
    // which gives 12; writing the level for 100 would make a passing override permanent.
    QTest::newRow("music_volume from the environment is never written")
        << head + "music_volume=25\n" + tail << QByteArray("TALVORIN_MUSIC_VOLUME=100") << "load"
        << head + "music_below_voice=12\n" + tail;
    // The value is replaced in its line, with the spaces around "=" kept. The blank after the old
    // value goes with it.
    QTest::newRow("the music level box")
        << head + "music_below_voice = 18 \n" + tail << QByteArray() << "music"
        << head + "music_below_voice = 25\n" + tail;
    // Keys that are already there change where they stand, and the four missing ones follow them.
    // The outline colour is never set by the test, so the line shows the style's default.
    QTest::newRow("the style dialog")
        << head + "subtitle_font=\nsubtitle_colour=#FFFFFF\n" + tail << QByteArray() << "style"
        << head +
               "subtitle_font=思源黑体 Heavy\nsubtitle_colour=#FFEE00\nsubtitle_size=8\n"
               "subtitle_outline_colour=#000000\nsubtitle_position=top\nsubtitle_margin=10\n" +
               tail;
    // The style saved has the very font the environment gives, and the file's empty font line
    // still stays empty. The other keys are written as usual.
    QTest::newRow("a style font from the environment is never written")
        << head + "subtitle_font=\nsubtitle_colour=#FFFFFF\n" + tail
        << QByteArray("TALVORIN_SUBTITLE_FONT=思源黑体 Heavy") << "style"
        << head +
               "subtitle_font=\nsubtitle_colour=#FFEE00\nsubtitle_size=8\n"
               "subtitle_outline_colour=#000000\nsubtitle_position=top\nsubtitle_margin=10\n" +
               tail;
    // The new line takes the file's CR LF, and the last line first gets the ending it lacked.
    // Without that the two settings would run together into one line. There is no section header
    // here at all, so the key goes to the end.
    QTest::newRow("line ends and a last line without one")
        << QByteArray("# 注释\r\nmusic_ducking=8") << QByteArray() << "music"
        << QByteArray("# 注释\r\nmusic_ducking=8\r\n"
                      "music_below_voice=25\r\n");
}

// Whoever writes the settings file changes the lines of its own keys and
// nothing else, and never writes what the environment gave.
void MainWindowTest::settingsWritersChangeOnlyTheirLines() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, environment);
    QFETCH(QString, writer);
    QFETCH(QByteArray, after);
    const QString file = work_->path("talvorin.ini");
    writeFile(file, before);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    const ScopedEnv config("TALVORIN_CONFIG", file.toLocal8Bit());
    // A row without a variable gives -1 here. A name that means nothing is then set, so that one
    // ScopedEnv can serve both cases.
    const int equals = environment.indexOf('=');
    const QByteArray name = equals < 0 ? QByteArray("TALVORIN_UNUSED") : environment.left(equals);
    const ScopedEnv given(name.constData(),
                          equals < 0 ? QByteArray() : environment.mid(equals + 1));
    if (writer == "load") {
        (void)loadSettings();
    } else if (writer == "music") {
        QVERIFY(saveMusicBelowVoice(25));
    } else {
        // The outline colour is left at its default, and the expected files count on that.
        SubtitleStyle style;
        style.font = "思源黑体 Heavy";
        style.colour = *parseRgb("#FFEE00");
        style.sizePercent = 8;
        style.position = SubtitlePosition::Top;
        style.marginPercent = 10;
        QVERIFY(saveSubtitleStyle(style));
    }
    QCOMPARE(readText(file), QString::fromUtf8(after));
    // On Unix the permissions also report the current user's rights next to the owner's. Those two
    // bits are masked out, and what remains must be read and write for the owner alone after the
    // file was rewritten.
    QCOMPARE(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
    // What was written reads back as written.
    if (writer == "style" && environment.isEmpty())
        QCOMPARE(loadSettings().subtitles.font, QString("思源黑体 Heavy"));
}

// The standard dialogs speak the window's language.
void MainWindowTest::standardDialogsInChinese() {
    // Asked for by the contexts that Qt's own dialogs use, so the check covers texts the program
    // itself never sets.
    QVERIFY(installChineseTranslations(*QCoreApplication::instance()));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Open"), QString("打开"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("取消"));
}

namespace {
bool writeBytes(const QString &path, const QByteArray &bytes) {
    // Missing parent folders are made first. A failure there is not looked at, because opening the
    // file then fails and gives false; a short write gives false as well.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The window's 读音修正 dialog, opened.
PronunciationDialog *openDictionary(MyMainWindow &w) {
    // Returns null if the click opened nothing. A dialog closed earlier must be gone by now, since
    // findChild() could return that one instead; this is why the tests wait for it to disappear
    // before they open the next.
    w.pronunciationButton->click();
    return w.findChild<PronunciationDialog *>();
}

void setRow(QTableWidget *table, int row, const QString &written, const QString &spoken) {
    // The table only ever grows here, so setting row 1 leaves row 0 as it was read from the file.
    // setItem() takes ownership of the new items and deletes those they replace.
    table->setRowCount(std::max(table->rowCount(), row + 1));
    table->setItem(row, 0, new QTableWidgetItem(written));
    table->setItem(row, 1, new QTableWidgetItem(spoken));
}
} // namespace

// 取消 leaves the file as it was; 保存 refuses a half-filled row and then
// writes what the table holds, dropping the lines it could not read.
void MainWindowTest::pronunciationDialogSavesOrCancels() {
    const QString path = pronunciationsFilePath();
    QVERIFY(path.startsWith(work_->path()));
    // One good line and one without "=". The window complains about the second at its start, and
    // the dialog lists just the first.
    const QByteArray before = "重庆=崇庆\n坏的一行\n";
    QVERIFY(writeBytes(path, before));
    MyMainWindow w(completeSettings());
    QVERIFY2(w.statusbar->currentMessage().contains("读音修正文件第 2 行格式不对"),
             qPrintable(w.statusbar->currentMessage()));

    PronunciationDialog *dialog = openDictionary(w);
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(dialog->notice().contains("第 2 行"));
    QCOMPARE(dialog->table()->rowCount(), 1);
    setRow(dialog->table(), 1, "行长", "航长");
    dialog->reject();
    QCOMPARE(fileBytes(path), before);
    // The closed dialog is deleted through the event loop, not within reject(). Without this wait
    // openDictionary() could find the old one.
    QTRY_VERIFY(!w.findChild<PronunciationDialog *>());

    dialog = openDictionary(w);
    setRow(dialog->table(), 1, "AI", "");
    dialog->accept();
    QVERIFY(dialog->isVisible());
    // Here the number counts the table's rows from one, so index 1 is row 2. In the notice shown
    // on opening, the same words meant a line of the file.
    QCOMPARE(dialog->notice(), QString("第 2 行缺少写法或读法"));
    QCOMPARE(fileBytes(path), before);
    // Nothing with a control character is kept to be sent.
    setRow(dialog->table(), 1, "AI", "人工\x1b智能");
    dialog->accept();
    QVERIFY(dialog->isVisible());
    QVERIFY2(dialog->notice().contains("第 2 行") && dialog->notice().contains("控制字符"),
             qPrintable(dialog->notice()));
    QCOMPARE(fileBytes(path), before);
    setRow(dialog->table(), 1, "AI", "人工智能");
    dialog->accept();
    QVERIFY(!dialog->isVisible());
    PronunciationFile saved;
    QVERIFY(readPronunciations(path, &saved));
    // The order is the table's, and the unreadable line is gone, so reading the file again reports
    // nothing malformed.
    QCOMPARE(saved.entries, (QList<Pronunciation>{{"重庆", "崇庆"}, {"AI", "人工智能"}}));
    QVERIFY(saved.malformedLines.isEmpty());
}

// 添加 opens the new row with the cursor in 写法, in sight below a list
// longer than the table shows: what is typed next lands there.
void MainWindowTest::newDictionaryRowOpensForWriting() {
    QByteArray entries;
    // Forty entries take the indices 0 to 39, so the new row is index 40 and the table has 41.
    // That is more than fits the view, which makes the scrolling part of the test.
    for (int n = 1; n <= 40; ++n)
        entries += "词" + QByteArray::number(n) + "=读" + QByteArray::number(n) + "\n";
    QVERIFY(writeBytes(pronunciationsFilePath(), entries));
    MyMainWindow w(completeSettings());
    w.show();
    // Being visible is not enough here: keyboard focus goes to the active window only, so both the
    // main window and then the dialog are waited for.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    PronunciationDialog *dialog = openDictionary(w);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QPushButton *add = nullptr;
    // The button has no public member, so it is found by its caption. If the caption changes,
    // `add` stays null and the next check says so.
    for (QPushButton *button : dialog->findChildren<QPushButton *>())
        if (button->text() == "添加")
            add = button;
    QVERIFY(add);
    QTest::mouseClick(add, Qt::LeftButton);
    QTableWidget *table = dialog->table();
    QCOMPARE(table->rowCount(), 41);
    // The cell's editor has the keyboard, where it can be seen.
    QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()) &&
                table->viewport()->isAncestorOf(QApplication::focusWidget()));
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor->isVisible());
    QVERIFY2(table->viewport()->rect().contains(editor->geometry()),
             qPrintable(QString("editor at %1, %2 in a view %3 high")
                            .arg(editor->x())
                            .arg(editor->y())
                            .arg(table->viewport()->height())));
    QCOMPARE(table->currentRow(), 40);
    QCOMPARE(table->currentColumn(), 0);
    QTest::keyClicks(editor, "AI");
    // Tab commits the editor's content to the table. Before that the cell's item does not yet hold
    // what was typed.
    QTest::keyClick(editor, Qt::Key_Tab);
    QCOMPARE(table->item(40, 0)->text(), QString("AI"));
}

// Bright pixels (the white subtitles) above and below the frame's middle.
QPair<int, int> inkAboveAndBelow(const QImage &frame) {
    // The limit of 200 separates white text, gray value 255, from the background the test uses:
    // #336699 gives (51*11 + 102*16 + 153*5) / 32, which is 92. A light background colour would be
    // counted as ink.
    QPair<int, int> ink;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (qGray(frame.pixel(x, y)) > 200)
                ++(y < frame.height() / 2 ? ink.first : ink.second);
    return ink;
}

// 背景 chooses what a merge without a video is made from (and takes the
// video's place); 字幕样式 shows that frame with the subtitles as they would
// be burnt in, drawn again after a change; 确定 saves the style, 取消 not.
void MainWindowTest::subtitleStyleDialogSavesOrCancels() {
    MyMainWindow w(completeSettings());
    w.label_8->setText(work_->path("a.mp4"));
    w.chooseColour = [](const QColor &) { return QColor("#336699"); };
    w.chooseBackgroundColour();
    QCOMPARE(w.backgroundButton->text(), QString("背景：#336699"));
    // Choosing a background drops the video named a few lines above, and the label goes back to
    // its caption, which is how the job inputs say "no video".
    QCOMPARE(w.label_8->text(), QString("视频路径"));
    w.sizeChoices->actions().at(1)->trigger();
    QCOMPARE(w.jobInputs().background.colour, QString("#336699"));
    QCOMPARE(w.jobInputs().background.size, QSize(1920, 1080));

    const QString settingsFile = settingsFilePath();
    const QByteArray before = fileBytes(settingsFile);
    w.styleButton->click();
    auto *dialog = w.findChild<SubtitleStyleDialog *>();
    QVERIFY(dialog && dialog->isVisible());
    // The frame is drawn in the background and announced by this signal, so the dialog is on
    // screen before there is a picture. The spy is connected before the event loop runs again, so
    // the first announcement is not missed.
    QSignalSpy drawn(dialog, &SubtitleStyleDialog::frameDrawn);
    QVERIFY(drawn.wait(30000));
    QCOMPARE(dialog->frame().size(), QSize(1920, 1080));
    QPair<int, int> ink = inkAboveAndBelow(dialog->frame());
    QVERIFY2(ink.first == 0 && ink.second > 500,
             qPrintable(QString("%1 %2").arg(ink.first).arg(ink.second)));
    dialog->positionBox->setCurrentIndex(2); // 顶部
    // Changing the position has the frame drawn anew. frame() may be read only after the next
    // announcement, or it would still be the old picture with the text at the bottom.
    QVERIFY(drawn.wait(30000));
    ink = inkAboveAndBelow(dialog->frame());
    QVERIFY2(ink.first > 500 && ink.second == 0,
             qPrintable(QString("%1 %2").arg(ink.first).arg(ink.second)));
    dialog->reject();
    QCOMPARE(fileBytes(settingsFile), before);
    QTRY_VERIFY(!w.findChild<SubtitleStyleDialog *>());

    w.styleButton->click();
    dialog = w.findChild<SubtitleStyleDialog *>();
    // Back at the first item: the change made before the dialog was rejected was kept neither in
    // the file nor in the window.
    QCOMPARE(dialog->positionBox->currentIndex(), 0);
    dialog->sizeBox->setValue(8);
    dialog->positionBox->setCurrentIndex(2);
    dialog->marginBox->setValue(10);
    dialog->accept();
    QCOMPARE(w.statusbar->currentMessage(), QString("已保存字幕样式"));
    // Loads from the very file the dialog wrote, whatever the environment names otherwise. The
    // variable goes away again with the lambda.
    const AppSettings saved = [&] {
        const ScopedEnv config("TALVORIN_CONFIG", settingsFile.toLocal8Bit());
        return loadSettings();
    }();
    QCOMPARE(saved.subtitles.sizePercent, 8.0);
    QCOMPARE(saved.subtitles.position, SubtitlePosition::Top);
    QCOMPARE(saved.subtitles.marginPercent, 10.0);
    QCOMPARE(saved.notices.size(), 0);
    // The window's next dialog starts from what was saved.
    QTRY_VERIFY(!w.findChild<SubtitleStyleDialog *>());
    w.styleButton->click();
    QCOMPARE(w.findChild<SubtitleStyleDialog *>()->sizeBox->value(), 8.0);
}

// A word added in the window is read by the next preview and save as the
// user wrote it to be read, while the subtitles show it as written.
void MainWindowTest::dictionaryReadsWordsInPreviewAndSave() {
    SpeechdFixture service;
    QVERIFY(service.isRunning());
    AppSettings settings = completeSettings();
    settings.services = service.settings();
    MyMainWindow w(settings);
    w.pauseScale = kTestPauseScale;
    PronunciationDialog *dialog = openDictionary(w);
    setRow(dialog->table(), 0, "重庆", "崇庆");
    dialog->accept();
    // Reading the log also clears it, so each call returns what was sent since the last one. The
    // preview's request can therefore not be counted as the save's.
    const auto sentTexts = [&service] {
        const QStringList sent = synthesisTexts(service.requests());
        service.clearLog();
        return sent;
    };

    w.textEdit->setText("我们明天去重庆。");
    w.pushButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.jobRunning(), 60000);
    QCOMPARE(sentTexts(), QStringList{"我们明天去崇庆。"});
    // Ends the preview's playback, so that it does not go on during the save that follows.
    if (w.previewPlayer())
        w.previewPlayer()->findChild<QMediaPlayer *>()->stop();

    // A line the window cannot read is told with how the save ended.
    QVERIFY(writeBytes(pronunciationsFilePath(), "重庆=崇庆\n坏的一行\n"));
    w.textEdit->setText("重庆的夜景很美。");
    w.pushButton_4->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.jobRunning(), 60000);
    QVERIFY2(w.statusbar->currentMessage().startsWith("已保存") &&
                 w.statusbar->currentMessage().contains("读音修正文件第 2 行格式不对"),
             qPrintable(w.statusbar->currentMessage()));
    QCOMPARE(sentTexts(), QStringList{"崇庆的夜景很美。"});
    // value(0) gives an empty name when there is no subtitle file. The text read is then empty,
    // and the check below fails with a message instead of an index error.
    const QString srt = QString::fromUtf8(
        fileBytes(work_->path("语音/") + QDir(work_->path("语音")).entryList({"*.srt"}).value(0)));
    QVERIFY2(srt.contains("重庆") && !srt.contains("崇庆"), qPrintable(srt));
}

namespace {
// Has a line break and something that looks like markup. It must come back as typed, so the draft
// has to be restored as plain text and not as HTML. The killed process and the test share this
// constant, being the same program.
const QString kKilledText = QStringLiteral("被杀掉之前打的字。\n<b>第二行</b>");

// The window that draftRestoredAfterTheWindowIsKilled kills, in a process of
// its own: the edits a user makes, then nothing but the event loop.
int windowToBeKilled() {
    MyMainWindow w(completeSettings());
    w.show();
    w.textEdit->setPlainText(kKilledText);
    fillThreeRows(w);
    w.chooseColour = [](const QColor &) { return QColor("#1e3a5f"); };
    w.chooseBackgroundColour();
    w.sizeChoices->actions().at(2)->trigger();
    // The message tells the parent that all edits are done. Output to a pipe is buffered, so
    // without the flush it would stay in this process and the parent would wait in vain.
    std::printf("edited\n");
    std::fflush(stdout);
    // Returns only if the application quits, which nothing here asks for. The running event loop
    // is what lets the delayed writing of the draft happen.
    return QApplication::exec();
}

// Runs talvorin-cli in the work folder with the settings file given.
int runCli(const QStringList &args, const QString &settingsFile, QString *err) {
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TALVORIN_CONFIG", settingsFile);
    cli.setProcessEnvironment(env);
    cli.start(TALVORIN_CLI, args);
    // A run that takes over two minutes gives -1, as a crash does, so neither can pass for an exit
    // code of 0. In the first case `err` is not filled in.
    if (!cli.waitForFinished(120000))
        return -1;
    *err = QString::fromUtf8(cli.readAllStandardError());
    return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
}

QString settingsFileFor(const ServiceSettings &s, const QString &path) {
    // The eight values go in with one call of arg(), which replaces all the markers in a single
    // pass. In a chain of calls, a percent sign with a digit inside a key could be taken for the
    // next marker.
    writeFile(path, QString("[General]\njd_app_key=%1\njd_secret_key=%2\njd_tts_endpoint=%3\n"
                            "baidu_api_key=%4\nbaidu_secret_key=%5\nbaidu_token_endpoint=%6\n"
                            "baidu_tts_endpoint=%7\nca_file=%8\n")
                        .arg(s.jdAppKey, s.jdSecretKey, s.jdTtsEndpoint, s.baiduApiKey,
                             s.baiduSecretKey, s.baiduTokenEndpoint, s.baiduTtsEndpoint, s.caFile)
                        .toUtf8());
    // Owner only, so that loading the file brings no notice about its permissions.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}
} // namespace

// The window is killed outright (no close, no destructor) a moment after the
// user's last edit: the next start shows the text, the three rows with their
// voices and pauses, the mode and the background as they were.
void MainWindowTest::draftRestoredAfterTheWindowIsKilled() {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child is this same test program. The variable makes its main() open the window instead
    // of running the tests, and must not be set for the parent, or no test would run.
    env.insert("TALVORIN_WINDOW_TO_KILL", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForStarted());
    QByteArray said;
    // Output may arrive in pieces, so it is collected until the word appears. Twenty seconds
    // without any output end the loop, and the check after it shows what was said.
    while (!said.contains("edited") && child.waitForReadyRead(20000))
        said += child.readAllStandardOutput();
    QVERIFY2(said.contains("edited"), said.constData());
    // Nothing is closed or flushed: the draft is due a moment after the edits.
    QTRY_VERIFY_WITH_TIMEOUT(readText(draftFilePath()).contains("#1E3A5F"), 5000);
    // kill() gives the window no chance to write anything more. What the next window shows comes
    // from the draft already on disk.
    child.kill();
    QVERIFY(child.waitForFinished());

    MyMainWindow w(completeSettings());
    QCOMPARE(w.textEdit->toPlainText(), kKilledText);
    QCOMPARE(w.mode(), QString("2"));
    // This window is never shown, so isVisible() is false for the table whatever the mode.
    // isVisibleTo() asks whether the editor would appear if the window did, and in the table mode
    // it would not.
    QVERIFY(w.tableWidget->isVisible() || !w.textEdit->isVisibleTo(&w));
    const QList<SegmentRow> rows = w.jobInputs().segmentRows;
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].text, QString("第一段，有逗号, 也有“引号”"));
    QCOMPARE((QStringList{rows[0].voiceLabel, rows[1].voiceLabel, rows[2].voiceLabel}),
             (QStringList{"磊磊-男声", "冬冬-男声", "萌萌-女童"}));
    QCOMPARE((QStringList{rows[0].pauseLabel, rows[1].pauseLabel, rows[2].pauseLabel}),
             (QStringList{"后接停顿2秒", "后不停顿", "后接停顿1秒"}));
    // The third row never had a speed of its own chosen. It reads the second row's, so the control
    // row's setting came back with the draft too.
    QCOMPARE(rows[2].speedLabel, QString("快速-3级"));
    QCOMPARE(w.backgroundButton->text(), QString("背景：#1E3A5F"));
    QCOMPARE(w.jobInputs().background.colour, QString("#1E3A5F"));
    QCOMPARE(w.sizeChoices->checkedAction()->text(), QString("1080×1080"));
    // Still one more row away from a fourth, as before.
    w.pushButton_13->click();
    // The control row, the three restored segments and the new one make five.
    QCOMPARE(w.tableWidget->rowCount(), 5);
}

// A draft that cannot be read is set aside, not deleted, and the window
// starts as at a first start, saying so.
void MainWindowTest::unreadableDraftStartsClean() {
    // The JSON breaks off inside a string, as after a write that was cut short. It names the
    // segments mode, yet the window must start in the text mode: nothing is taken from a draft
    // that cannot be read whole.
    const QByteArray cut = R"({"version":1,"mode":"segments","text":"写了一半)";
    QVERIFY(QDir().mkpath(QFileInfo(draftFilePath()).path()));
    writeFile(draftFilePath(), cut);
    MyMainWindow w(completeSettings());
    QCOMPARE(w.textEdit->toPlainText(), kWelcome);
    QCOMPARE(w.mode(), QString("1"));
    QCOMPARE(w.tableWidget->rowCount(), 0);
    const QStringList aside =
        QDir(QFileInfo(draftFilePath()).path()).entryList({"draft-unreadable-*"});
    QCOMPARE(aside.size(), 1);
    // The file set aside has exactly the old bytes, and the message gives its name, so the user
    // can still get at the text.
    QCOMPARE(fileBytes(QFileInfo(draftFilePath()).path() + "/" + aside[0]), cut);
    const QString message = w.statusbar->currentMessage();
    QVERIFY2(message.startsWith("上次的草稿无法读取") && message.contains(aside[0]),
             qPrintable(message));
}

// A draft that cannot be written is said in the status bar, once, not at
// every change after it.
void MainWindowTest::draftThatCannotBeWrittenIsSaidOnce() {
    // A plain file stands where a folder is needed, so nothing can be created beneath it. That
    // fails for every user, which taking write permission away would not do for an administrator.
    writeFile(work_->path("not-a-folder"), "a file where the settings folder would be");
    const ScopedEnv config("XDG_CONFIG_HOME", work_->path("not-a-folder").toLocal8Bit());
    MyMainWindow w(completeSettings());
    w.textEdit->setPlainText("这一稿存不下来。");
    QTRY_VERIFY_WITH_TIMEOUT(w.statusbar->currentMessage().startsWith("无法保存草稿 "), 5000);
    // Puts another message in the bar first. If the failing second write were reported again, it
    // would replace this one within the wait.
    w.statusbar->showMessage(QStringLiteral("别的消息"));
    w.textEdit->setPlainText("这一稿也存不下来。");
    QTest::qWait(1500);
    QCOMPARE(w.statusbar->currentMessage(), QString("别的消息"));
}

// 清空数据 still empties the editor and Ctrl+Z still brings the text back;
// the draft follows both.
void MainWindowTest::clearingIsUndoneAndTheDraftFollows() {
    MyMainWindow w(completeSettings());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // setPlainText() also empties the undo history, so the welcome text is out of the way and
    // Ctrl+Z can reach only what is typed next.
    w.textEdit->setPlainText(QString());
    QTest::keyClicks(w.textEdit, "draft");
    QTRY_VERIFY_WITH_TIMEOUT(readText(draftFilePath()).contains("\"text\": \"draft\""), 5000);
    w.pushButton_2->click();
    QCOMPARE(w.textEdit->toPlainText(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(readText(draftFilePath()).contains("\"text\": \"\""), 5000);
    // Works only if the button empties the editor as an edit, since replacing the whole text with
    // setPlainText() would have thrown the history away.
    QTest::keyClick(w.textEdit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.textEdit->toPlainText(), QString("draft"));
    QTRY_VERIFY_WITH_TIMEOUT(readText(draftFilePath()).contains("\"text\": \"draft\""), 5000);
}

void MainWindowTest::projectSavedAndOpenedGivesTheSameState_data() {
    QTest::addColumn<bool>("segments");
    QTest::newRow("the text") << false;
    QTest::newRow("the segment table") << true;
}

// 保存工程… then 打开工程… brings back what the window held, and the command
// line saves the project with the same cues as the window's own save.
void MainWindowTest::projectSavedAndOpenedGivesTheSameState() {
    QFETCH(bool, segments);
    SpeechdFixture service;
    QVERIFY(service.isRunning());
    const QString settingsFile = settingsFileFor(service.settings(), work_->path("talvorin.ini"));
    // The window loads its settings from the same file that the command line is given later, so
    // both speak to the same service and their cues can be compared.
    const ScopedEnv config("TALVORIN_CONFIG", settingsFile.toLocal8Bit());
    AppSettings settings = loadSettings();
    QVERIFY(QFile::copy(work_->path("system/2s.mp3"), work_->path("音乐.mp3")));
    MyMainWindow w(settings);
    w.pauseScale = kTestPauseScale;
    w.textEdit->setPlainText("工程里的文字。第二句话，也要一样！");
    w.comboBox->setCurrentText("萱萱-女声");
    w.comboBox_2->setCurrentText("慢速-1级");
    if (segments)
        fillThreeRows(w);
    w.chooseFile = [&](const QString &, const QString &, const QString &) {
        return work_->path("音乐.mp3");
    };
    w.pushButton_3->click();
    w.chooseFile = [&](const QString &, const QString &, const QString &) {
        return work_->path("system/111.png");
    };
    w.chooseBackgroundPicture();
    w.sizeChoices->actions().at(1)->trigger();
    // Taken before the save and before anything is changed. It is the whole state as one byte
    // array, so the comparison after reopening covers every choice at once.
    const QByteArray saved = projectJson(w.project());

    w.pushButton_4->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.jobRunning(), 120000);
    QVERIFY2(w.statusbar->currentMessage().startsWith("已保存"),
             qPrintable(w.statusbar->currentMessage()));
    const QStringList asses = filesIn(work_->path("语音"), ".ass");
    QCOMPARE(asses.size(), 1);
    const QList<Cue> windowCues = assCues(readText(work_->path("语音/" + asses[0])));
    QVERIFY(!windowCues.isEmpty());

    const QString file = work_->path("工程/第一集");
    QVERIFY(QDir().mkpath(work_->path("工程")));
    // The name is returned without an ending and only if the dialog offers project files. The
    // window has to add .talvorin itself, as the message below shows.
    w.chooseSaveFile = [&](const QString &, const QString &, const QString &filter) {
        return filter.contains("*.talvorin") ? file : QString();
    };
    w.saveProjectButton->click();
    QCOMPARE(w.statusbar->currentMessage(), "已保存工程 " + file + ".talvorin");

    // Everything changed, then the project opened again.
    w.textEdit->setPlainText("别的文字");
    w.comboBox->setCurrentIndex(0);
    w.pushButton_14->click();
    w.backgroundButton->menu()->actions().at(2)->trigger(); // 不用背景
    // Switches to whichever mode was not saved, so opening the project has to set the mode back in
    // both rows of the data.
    w.pushButton_12->click();
    w.chooseFile = [&](const QString &, const QString &, const QString &) {
        return file + ".talvorin";
    };
    w.openProjectButton->click();
    QCOMPARE(w.statusbar->currentMessage(), QString("已打开工程 第一集.talvorin"));
    QCOMPARE(projectJson(w.project()), saved);

    QString err;
    QCOMPARE(runCli({"save", "--project", file + ".talvorin", "--out", work_->path("out")},
                    settingsFile, &err),
             0);
    QVERIFY2(err.isEmpty() || !err.contains("失败"), qPrintable(err));
    // The command line names its output after the project file. Texts and times of all cues must
    // equal those of the window's own save.
    QCOMPARE(assCues(readText(work_->path("out/第一集.ass"))), windowCues);
    QVERIFY(QFile::exists(work_->path("out/第一集.mp3")));
}

// A project whose music has gone opens all the same, without the music, and
// says which file is missing.
void MainWindowTest::projectWithAMissingMusicFileOpensTheRest() {
    Project project;
    project.text = "音乐文件被删掉了。";
    project.voiceLabel = "轩轩-男童";
    project.musicPath = work_->path("已删除的歌.mp3");
    project.background.colour = "#202020";
    writeFile(work_->path("旧.talvorin"), projectJson(project));
    MyMainWindow w(completeSettings());
    QVERIFY(w.openProjectFile(work_->path("旧.talvorin")));
    QCOMPARE(w.textEdit->toPlainText(), project.text);
    QCOMPARE(w.comboBox->currentText(), project.voiceLabel);
    QCOMPARE(w.label_3->text(), QString());
    // The missing file is left out altogether: no path in the label and nothing to remove. The
    // rest of the project, voice and background included, is taken over.
    QVERIFY(!w.pushButton_14->isEnabled());
    QCOMPARE(w.jobInputs().background.colour, QString("#202020"));
    QCOMPARE(w.statusbar->currentMessage(),
             "已打开工程 旧.talvorin；找不到这些文件，未使用：" + project.musicPath);
    // A file that is no project changes nothing.
    writeFile(work_->path("坏.talvorin"), "{\"version\":1,");
    // The broken file is refused before anything is applied, so the editor still shows the project
    // opened before it.
    QVERIFY(!w.openProjectFile(work_->path("坏.talvorin")));
    QCOMPARE(w.textEdit->toPlainText(), project.text);
    QVERIFY(w.statusbar->currentMessage().startsWith("无法打开工程 坏.talvorin："));
}

// 导出表格… writes the command line's segments CSV; 导入表格… reads it back
// into the same segments.
void MainWindowTest::tableExportedThenImportedIsTheSame() {
    MyMainWindow w(completeSettings());
    fillThreeRows(w);
    const QList<SegmentRow> before = w.jobInputs().segmentRows;
    const QString csv = work_->path("分段.csv");
    w.chooseSaveFile = [&](const QString &, const QString &, const QString &) { return csv; };
    w.exportTableButton->click();
    QCOMPARE(w.statusbar->currentMessage(), "已导出表格 " + csv);
    // The UTF-8 mark at the front lets spreadsheet programs recognise the encoding, and the
    // heading and CR LF endings are part of the format too.
    QVERIFY(fileBytes(csv).startsWith("\xEF\xBB\xBFtext,voice,speed,pitch,pause\r\n"));

    // Another table in its place, and the editor's mode.
    w.pushButton_13->click();
    qobject_cast<QComboBox *>(w.tableWidget->cellWidget(1, 1))->setCurrentText("静静-女声");
    w.pushButton_12->click();
    w.chooseFile = [&](const QString &, const QString &, const QString &) { return csv; };
    w.importTableButton->click();
    QCOMPARE(w.statusbar->currentMessage(), QString("已导入表格 分段.csv：3 段"));
    QCOMPARE(w.mode(), QString("2"));
    // The import replaces the table and does not add to it: five rows become the control row and
    // three segments. It also switches back from the editor to the table.
    QCOMPARE(w.tableWidget->rowCount(), 4);
    const QList<SegmentRow> after = w.jobInputs().segmentRows;
    QCOMPARE(after.size(), before.size());
    // Compares what each segment would be spoken with. Whether a value was chosen in its own row
    // or taken over from row 2 makes no difference here.
    for (int i = 0; i < before.size(); ++i) {
        QCOMPARE(after[i].text, before[i].text);
        QCOMPARE((QStringList{after[i].voiceLabel, after[i].speedLabel, after[i].pitchLabel,
                              after[i].pauseLabel}),
                 (QStringList{before[i].voiceLabel, before[i].speedLabel, before[i].pitchLabel,
                              before[i].pauseLabel}));
    }
    // A file that is no table leaves the table as it is.
    writeFile(work_->path("坏.csv"), "文字\n一,静静,正常,正常,9\n");
    w.chooseFile = [&](const QString &, const QString &, const QString &) {
        return work_->path("坏.csv");
    };
    // The second line asks for a pause of 9 seconds, where 0 to 3 can be chosen. The whole file is
    // refused, with the line number, and the table keeps its rows.
    w.importTableButton->click();
    QCOMPARE(w.statusbar->currentMessage(),
             QString("无法导入表格 坏.csv：第 2 行：停顿“9”不是 0 到 3 秒"));
    QCOMPARE(w.tableWidget->rowCount(), 4);
}

// A first start: 设置 shows the public addresses, tells good keys from wrong
// ones by one small request each, 取消 writes nothing, and after 确定 the
// window saves.
void MainWindowTest::settingsDialogTestsAndWritesTheKeys() {
    SpeechdFixture service;
    QVERIFY(service.isRunning());
    const QString file = work_->path("config/talvorin.ini");
    const ScopedEnv config("TALVORIN_CONFIG", file.toLocal8Bit());
    const AppSettings first = loadSettings();
    QVERIFY(first.created && first.missing.contains("jd_app_key"));
    const QByteArray untouched = fileBytes(file);
    MyMainWindow w(first);
    w.pauseScale = kTestPauseScale;
    // The earlier dialog has to be gone before this is called again, for findChild() would return
    // it otherwise.
    const auto open = [&w] {
        w.settingsButton->click();
        return w.findChild<SettingsDialog *>();
    };
    SettingsDialog *dialog = open();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->field("baidu_token_endpoint")->text(), QString("https://aip.baidubce.com"));
    QCOMPARE(dialog->field("baidu_tts_endpoint")->text(), QString("https://tsn.baidu.com"));
    QCOMPARE(dialog->field("jd_secret_key")->echoMode(), QLineEdit::Password);
    const ServiceSettings good = service.settings();
    // The first secret is wrong on purpose: it is well formed, so just the service can tell. The
    // right one is typed in further down, and the same test button must then give the other
    // verdict.
    const QMap<QString, QString> values{{"jd_app_key", good.jdAppKey},
                                        {"jd_secret_key", QString(32, 'e')},
                                        {"jd_tts_endpoint", good.jdTtsEndpoint},
                                        {"baidu_api_key", good.baiduApiKey},
                                        {"baidu_secret_key", good.baiduSecretKey},
                                        {"baidu_token_endpoint", good.baiduTokenEndpoint},
                                        {"baidu_tts_endpoint", good.baiduTtsEndpoint},
                                        {"ca_file", good.caFile}};
    for (auto v = values.begin(); v != values.end(); ++v)
        dialog->field(v.key())->setText(v.value());
    dialog->testButton(Provider::Jd)->click();
    // The button stays disabled while its request is under way, so its being enabled again marks
    // the end of the test. The verdict is read only after that.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->testButton(Provider::Jd)->isEnabled(), 20000);
    QCOMPARE(dialog->verdict(Provider::Jd)->text(),
             QString("不能使用：密钥被拒绝（代码 10047：invalid sign）：请检查设置中的密钥"));
    dialog->field("jd_secret_key")->setText(good.jdSecretKey);
    for (Provider provider : {Provider::Jd, Provider::Baidu}) {
        dialog->testButton(provider)->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->testButton(provider)->isEnabled(), 20000);
        QCOMPARE(dialog->verdict(provider)->text(), QString("可以使用：服务已应答，密钥有效"));
    }
    // One small request a test: JD's twice, Baidu's token and one synthesis.
    QCOMPARE(service.requests().size(), 4);
    dialog->reject();
    QCOMPARE(fileBytes(file), untouched);
    QTRY_VERIFY(!w.findChild<SettingsDialog *>());

    dialog = open();
    // The rejected dialog kept nothing, so all fields are filled in again, this time with the
    // right secret.
    for (auto v = values.begin(); v != values.end(); ++v)
        dialog->field(v.key())->setText(v.key() == "jd_secret_key" ? good.jdSecretKey : v.value());
    dialog->accept();
    QCOMPARE(w.statusbar->currentMessage(), QString("已保存设置"));
    const AppSettings written = loadSettings();
    QVERIFY(written.missing.isEmpty());
    QCOMPARE(written.services.jdSecretKey, good.jdSecretKey);
    QCOMPARE(written.services.caFile, good.caFile);
    // The comment lines of the first start are still there.
    QVERIFY(readText(file).contains("\n; 京东语音的 AppKey"));
    // Saving works in the same window without a restart: the settings just written have to reach
    // the jobs too.
    w.textEdit->setPlainText("设置好了就能保存。");
    w.pushButton_4->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.jobRunning(), 60000);
    QVERIFY2(w.statusbar->currentMessage().startsWith("已保存 "),
             qPrintable(w.statusbar->currentMessage()));
}

void MainWindowTest::mergeWithNothingChosenSaysWhatToChoose() {
    MyMainWindow w(completeSettings());
    w.pushButton_9->click();
    QVERIFY(!w.jobRunning());
    QCOMPARE(
        w.statusbar->currentMessage(),
        QString(
            "还没有选择画面：请点击“添加视频”选择一个视频，或点击“背景”选择一张图片或一种颜色"));
}

// Long messages and paths end in "…" with the whole text a hover away; the
// suggested length shows whole beside the longest video path or picture
// name, and the window keeps its size.
void MainWindowTest::messagesFitTheWindow() {
    MyMainWindow w(completeSettings());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *bar = qobject_cast<ElidingStatusBar *>(w.statusbar);
    QVERIFY(bar);
    // Names seven missing keys and a long path, more than the fixed width of the window can show.
    const QString longest = windowMissingSettingsText(
        {"jd_app_key", "jd_secret_key", "jd_tts_endpoint", "baidu_api_key", "baidu_secret_key",
         "baidu_token_endpoint", "baidu_tts_endpoint"},
        "/home/一个很长的用户名/.config/talvorin/talvorin.ini");
    bar->showMessage(longest);
    QVERIFY(bar->shownMessage().endsWith("…"));
    // The shortened text is measured in the bar's own font, so it has to fit by width and not by a
    // number of characters. A short message afterwards is shown whole and takes the tooltip away
    // again.
    QVERIFY(bar->fontMetrics().horizontalAdvance(bar->shownMessage()) <= bar->width());
    QVERIFY(bar->toolTip().contains(longest));
    bar->showMessage(QStringLiteral("已保存设置"));
    QCOMPARE(bar->shownMessage(), QString("已保存设置"));
    QVERIFY(bar->toolTip().isEmpty());

    const QString deep = work_->path(QString("很深的文件夹/").repeated(12));
    QVERIFY(QDir().mkpath(deep));
    // The first name goes through the video button and the second through the background's
    // picture. Both share the row with the suggested length, so the length must stay readable
    // beside either.
    for (const QString &name : {QString("一个名字很长很长很长很长很长很长的视频.mp4"),
                                QString("一张名字很长很长很长很长很长很长的封面图片.png")}) {
        writeFile(deep + name, "x");
        w.chooseFile = [&](const QString &, const QString &, const QString &) {
            return deep + name;
        };
        if (name.endsWith(".mp4"))
            w.pushButton_10->click();
        else
            w.chooseBackgroundPicture();
        w.chooseFile = [&](const QString &, const QString &, const QString &) {
            return deep + "一首名字很长很长很长很长的背景音乐.mp3";
        };
        w.pushButton_3->click();
        emit w._signal7("建议视频时长大于等于01:23:45");
        QTRY_COMPARE(w.label_7->text(), QString("建议视频时长大于等于01:23:45"));
        // The new text changes the width the label asks for. The layout acts on that in the event
        // loop, so the widths are measured only after it has run.
        QApplication::processEvents();
        QVERIFY2(
            w.label_7->width() >= w.label_7->sizeHint().width(),
            qPrintable(
                QString("%1 < %2").arg(w.label_7->width()).arg(w.label_7->sizeHint().width())));
        for (QWidget *row : {w.widget1, w.widget2}) {
            // A child's place is relative to its row. One that reached past the row's right edge
            // would be cut off on the screen, which the label widths alone would not show.
            for (QWidget *child : row->findChildren<QWidget *>())
                QVERIFY2(child->geometry().right() < row->width(), qPrintable(child->objectName()));
        }
        auto *music = qobject_cast<ElidedLabel *>(w.label_3);
        // shownText() is what fits and text() is the whole path. The jobs read the path from the
        // label, so shortening must never change text().
        QVERIFY(music->shownText().contains("…") && music->text().endsWith("背景音乐.mp3"));
        if (name.endsWith(".mp4")) {
            auto *video = qobject_cast<ElidedLabel *>(w.label_8);
            QVERIFY(video->shownText().contains("…") && video->text() == deep + name);
        }
        QCOMPARE(w.size(), QSize(733, 635));
    }
}

int main(int argc, char *argv[]) {
    // Decided before any test code runs, because the child must be an ordinary application that
    // stays in its event loop. Each branch makes its own QApplication; QTEST_MAIN_IMPL brings one
    // along and returns the test result itself.
    if (qEnvironmentVariableIsSet("TALVORIN_WINDOW_TO_KILL")) {
        QApplication app(argc, argv);
        return windowToBeKilled();
    }
    QTEST_MAIN_IMPL(MainWindowTest)
}
#include "tst_mainwindow.moc"
