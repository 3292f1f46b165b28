// The program as a desktop installs it: where the window works, what 导出…
// copies, and an install into a scratch root found by the installed programs.
#include "app/playerplugin.h"
#include "app/windowtext.h"
#include "core/jobfailure.h"
#include "core/workplace.h"
#include "jobs/exportspeech.h"
#include "jobs/speechfolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace talvorin::core;
using namespace talvorin::jobs;
using namespace talvorin::app;

namespace {

// What the window's 导出… copies before a save of its own: the newest speech in 语音.
ExportRequest newestExport(const WorkLayout &work) {
    return exportOf(work, newestSpeech(work));
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void setModified(const QString &path, const QDateTime &when) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// A work folder after a save and, when merged, a merge made videoAge seconds
// after the save (negative: before it).
void makeSavedWork(const QString &root, bool merged, int videoAge = 0) {
    const WorkLayout work(root);
    const QDateTime saved = QDateTime::currentDateTime().addSecs(-600);
    writeFile(work.speech() + "/1700000000000.mp3", "older speech");
    writeFile(work.speech() + "/1765000000000.mp3", "speech");
    writeFile(work.speech() + "/1765000000000.ass", "ass");
    writeFile(work.speech() + "/1765000000000.srt", "srt");
    setModified(work.speech() + "/1765000000000.mp3", saved);
    if (merged) {
        writeFile(work.mergedVideo(), "video");
        setModified(work.mergedVideo(), saved.addSecs(videoAge));
    }
}

} // namespace

class DesktopInstallTest : public QObject {
    Q_OBJECT
private slots:
    void workFolderRule_data();
    void workFolderRule();
    void workFolderPrepared();
    void unusableWorkFolderIsTold_data();
    void unusableWorkFolderIsTold();
    void exportCopiesUnderTheChosenName_data();
    void exportCopiesUnderTheChosenName();
    void exportAsksBeforeReplacing();
    void exportWithoutSpeech();
    void exportReplacesAsASetAndNamesTheRest();
    void installedLayoutIsFound();
};

void DesktopInstallTest::workFolderRule_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("expected");
    // From a build tree or scripts/run (which starts the build's program in
    // run/), the current directory, as always.
    QTest::newRow("build tree") << "" << false << "/src/build"
                                << "/src/build";
    QTest::newRow("scripts/run") << "" << false << "/src/run"
                                 << "/src/run";
    // Installed, started from the menu in the home folder.
    QTest::newRow("installed") << "" << true << "/home/u"
                               << "/home/u/Talvorin";
    QTest::newRow("installed, setting") << "/data/videos" << true << "/home/u"
                                        << "/data/videos";
    QTest::newRow("build, setting") << "/data/videos" << false << "/src/run"
                                    << "/data/videos";
    QTest::newRow("home-relative") << "~/视频工作" << true << "/home/u"
                                   << "/home/u/视频工作";
    QTest::newRow("home itself") << "~" << true << "/tmp"
                                 << "/home/u";
    QTest::newRow("relative") << "narration/../work" << true << "/tmp"
                              << "/home/u/work";
}

void DesktopInstallTest::workFolderRule() {
    QFETCH(QString, setting);
    QFETCH(bool, installed);
    QFETCH(QString, current);
    QFETCH(QString, expected);
    QCOMPARE(chooseWorkFolder(setting, installed, "/home/u", current), expected);
}

void DesktopInstallTest::workFolderPrepared() {
    QTemporaryDir scratch;
    const QString assets = scratch.filePath("usr/share/talvorin/system");
    QVERIFY(QDir().mkpath(assets));
    const QString work = scratch.filePath("home/Talvorin");

    // First start: the folder and its link to the installed assets.
    QVERIFY(!prepareWorkFolder(work, assets));
    QVERIFY(QFileInfo(work).isDir());
    QCOMPARE(QFileInfo(work + "/system").symLinkTarget(), assets);
    // Later starts keep it.
    QVERIFY(!prepareWorkFolder(work, assets));
    QCOMPARE(QFileInfo(work + "/system").symLinkTarget(), assets);

    // A link to an install that is gone is renewed.
    const QString moved = scratch.filePath("opt/share/talvorin/system");
    QVERIFY(QDir().mkpath(moved));
    QVERIFY(!prepareWorkFolder(work, moved));
    QCOMPARE(QFileInfo(work + "/system").symLinkTarget(), moved);

    // A folder of the user's own is never replaced.
    const QString own = scratch.filePath("own");
    writeFile(own + "/system/1s.mp3", "mine");
    QVERIFY(!prepareWorkFolder(own, assets));
    QVERIFY(!QFileInfo(own + "/system").isSymLink());
    QCOMPARE(readFile(own + "/system/1s.mp3"), QByteArray("mine"));

    // From a build, no assets: the folder alone.
    QVERIFY(!prepareWorkFolder(scratch.filePath("plain"), QString()));
    QVERIFY(!QFileInfo::exists(scratch.filePath("plain/system")));

    // A work folder that cannot be made is told, not hidden.
    writeFile(scratch.filePath("a-file"), "x");
    const auto unmade = prepareWorkFolder(scratch.filePath("a-file/work"), assets);
    QVERIFY(unmade && windowText(*unmade).contains("work_folder"));
}

void DesktopInstallTest::unusableWorkFolderIsTold_data() {
    QTest::addColumn<QString>("setting"); // relative ones are taken from the scratch home
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("instead"); // relative to the scratch folder
    QTest::newRow("a file") << "a-file" << true << "home/Talvorin";
    QTest::newRow("inside a file") << "a-file/work" << true << "home/Talvorin";
    QTest::newRow("cannot be made") << "/proc/talvorin-work" << true << "home/Talvorin";
    // It exists and holds others' files, and nothing can be made inside it.
    QTest::newRow("cannot be written") << "/proc/self" << true << "home/Talvorin";
    QTest::newRow("from a build: the start folder") << "a-file" << false << "start";
}

// A work_folder that cannot be used is said, with where the work goes
// instead, and the work goes there.
void DesktopInstallTest::unusableWorkFolderIsTold() {
    QFETCH(QString, setting);
    QFETCH(bool, installed);
    QFETCH(QString, instead);
    QTemporaryDir scratch;
    const QString home = scratch.filePath("home");
    writeFile(home + "/a-file", "not a folder");
    QVERIFY(QDir().mkpath(scratch.filePath("start")));
    const WorkFolderChoice choice =
        settleWorkFolder(setting, installed, home, scratch.filePath("start"), QString());
    QCOMPARE(choice.folder, scratch.filePath(instead));
    QVERIFY(QFileInfo(choice.folder + "/" + ownFolderMark()).isFile());
    QCOMPARE(choice.notices.size(), 1);
    const QString named = setting.startsWith('/') ? setting : home + "/" + setting;
    const QString said = windowText(choice.notices[0]);
    QVERIFY2(said.contains(named) && said.contains("work_folder") &&
                 said.contains("改在 " + choice.folder + " 中工作"),
             qPrintable(said));
    QCOMPARE(readFile(home + "/a-file"), QByteArray("not a folder"));
}

void DesktopInstallTest::exportCopiesUnderTheChosenName_data() {
    QTest::addColumn<bool>("merged");
    QTest::addColumn<int>("videoAge");
    QTest::addColumn<bool>("videoCopied");
    QTest::newRow("no video") << false << 0 << false;
    QTest::newRow("video merged from this speech") << true << 60 << true;
    QTest::newRow("video of an earlier speech") << true << -60 << false;
}

void DesktopInstallTest::exportCopiesUnderTheChosenName() {
    QFETCH(bool, merged);
    QFETCH(int, videoAge);
    QFETCH(bool, videoCopied);
    QTemporaryDir scratch;
    makeSavedWork(scratch.filePath("work"), merged, videoAge);
    const QString out = scratch.filePath("导出");
    QVERIFY(QDir().mkpath(out));
    int asked = 0;
    const QString status = windowText(
        exportSpeech(newestExport(WorkLayout(scratch.filePath("work"))), out + "/第一集.mp3",
                     [&](const QStringList &, const QStringList &) { return ++asked, true; }));
    QCOMPARE(asked, 0);
    QCOMPARE(readFile(out + "/第一集.mp3"), QByteArray("speech"));
    QCOMPARE(readFile(out + "/第一集.ass"), QByteArray("ass"));
    QCOMPARE(readFile(out + "/第一集.srt"), QByteArray("srt"));
    QCOMPARE(QFileInfo::exists(out + "/第一集.mp4"), videoCopied);
    if (videoCopied)
        QCOMPARE(readFile(out + "/第一集.mp4"), QByteArray("video"));
    QVERIFY2(status.contains(out) && status.contains("第一集.srt"), qPrintable(status));
    // Nothing but the copies: no partial file is left beside them.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), videoCopied ? 4 : 3);
}

void DesktopInstallTest::exportAsksBeforeReplacing() {
    QTemporaryDir scratch;
    const WorkLayout work(scratch.filePath("work"));
    makeSavedWork(work.root(), true, 60);
    const QString out = scratch.filePath("out");
    writeFile(out + "/a.srt", "kept");

    QStringList asked;
    const auto answer = [&](bool yes) {
        return [&asked, yes](const QStringList &existing, const QStringList &) {
            asked = existing;
            return yes;
        };
    };
    // Declined: nothing at all is copied, the file there is untouched.
    const QString declined =
        windowText(exportSpeech(newestExport(work), out + "/a.mp3", answer(false)));
    QCOMPARE(asked, QStringList{"a.srt"});
    QCOMPARE(readFile(out + "/a.srt"), QByteArray("kept"));
    QVERIFY(!QFileInfo::exists(out + "/a.mp3"));
    QVERIFY(declined.contains("取消"));

    // Accepted: every file is replaced or written.
    exportSpeech(newestExport(work), out + "/a", answer(true));
    QCOMPARE(readFile(out + "/a.srt"), QByteArray("srt"));
    QCOMPARE(readFile(out + "/a.mp4"), QByteArray("video"));
}

void DesktopInstallTest::exportWithoutSpeech() {
    QTemporaryDir scratch;
    try {
        exportSpeech(newestExport(WorkLayout(scratch.path())), scratch.filePath("x.mp3"),
                     [](const QStringList &, const QStringList &) { return true; });
        QFAIL("an export without speech did not fail");
    } catch (const JobFailure &e) {
        QCOMPARE(e.kind(), FailureKind::NoSpeechToMerge);
    }
}

// An export that fails half-way puts back what it had replaced: the set in
// the folder is the old one whole, not a mix. A file of the same name the
// export does not write (an earlier video) is named in the question and
// left as it is.
void DesktopInstallTest::exportReplacesAsASetAndNamesTheRest() {
    QTemporaryDir scratch;
    const WorkLayout work(scratch.filePath("work"));
    makeSavedWork(work.root(), false);
    const QString out = scratch.filePath("out");
    writeFile(out + "/a.mp3", "old speech");
    writeFile(out + "/a.ass", "old ass");
    // The third target cannot be replaced: a folder of that name.
    writeFile(out + "/a.srt/kept.txt", "kept");
    QStringList replaced, others;
    const auto yes = [&](const QStringList &r, const QStringList &o) {
        replaced = r;
        others = o;
        return true;
    };
    try {
        exportSpeech(newestExport(work), out + "/a.mp3", yes);
        QFAIL("the export put a file over a folder");
    } catch (const JobFailure &e) {
        QCOMPARE(e.kind(), FailureKind::OutputUnwritable);
    }
    QCOMPARE(replaced, (QStringList{"a.mp3", "a.ass", "a.srt"}));
    QCOMPARE(readFile(out + "/a.mp3"), QByteArray("old speech"));
    QCOMPARE(readFile(out + "/a.ass"), QByteArray("old ass"));
    QCOMPARE(readFile(out + "/a.srt/kept.txt"), QByteArray("kept"));
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"a.ass", "a.mp3", "a.srt"}));

    // Without a video of this speech, an earlier a.mp4 stays, and is named.
    QVERIFY(QDir(out + "/a.srt").removeRecursively());
    writeFile(out + "/a.mp4", "an earlier video");
    writeFile(out + "/ab.mp4", "another name");
    exportSpeech(newestExport(work), out + "/a.mp3", yes);
    QCOMPARE(replaced, (QStringList{"a.mp3", "a.ass"}));
    QCOMPARE(others, QStringList{"a.mp4"});
    QCOMPARE(readFile(out + "/a.mp3"), QByteArray("speech"));
    QCOMPARE(readFile(out + "/a.srt"), QByteArray("srt"));
    QCOMPARE(readFile(out + "/a.mp4"), QByteArray("an earlier video"));
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"a.ass", "a.mp3", "a.mp4", "a.srt", "ab.mp4"}));
}

void DesktopInstallTest::installedLayoutIsFound() {
    QTemporaryDir scratch;
    const QString prefix = scratch.filePath("usr");
    QProcess install;
    install.start(
        "cmake", {"--install", TALVORIN_BINARY_DIR, "--prefix", prefix, "--component", "talvorin"});
    QVERIFY(install.waitForFinished(60000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());

    // The installed program finds its assets and its player; a build does not
    // take itself for an install.
    QCOMPARE(installedAssets(prefix + "/bin"), prefix + "/share/talvorin/system");
    QVERIFY(QFileInfo::exists(installedAssets(prefix + "/bin") + "/1s.mp3"));
    QCOMPARE(installedAssets(QFileInfo(TALVORIN_PROGRAM).path()), QString());
    QString reason;
    QObject owner;
    QVERIFY2(makePreviewPlayer(playerFolderBeside(prefix + "/bin"), &owner, &reason),
             qPrintable(reason));

    // Started from the menu, that is in the home folder: it works in
    // ~/Talvorin and scatters none of its folders in the home folder.
    const QString home = scratch.filePath("home");
    QVERIFY(QDir().mkpath(home));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("TALVORIN_CONFIG", scratch.filePath("talvorin.ini"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess window;
    window.setProcessEnvironment(env);
    window.setWorkingDirectory(home);
    window.start(prefix + "/bin/talvorin", QStringList());
    QVERIFY(window.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(home + "/Talvorin/system").isSymLink(), 15000);
    QCOMPARE(QFileInfo(home + "/Talvorin/system").symLinkTarget(),
             installedAssets(prefix + "/bin"));
    // Still running a moment later: the window was made in that folder.
    QTest::qWait(1000);
    QCOMPARE(window.state(), QProcess::Running);
    window.kill();
    window.waitForFinished();
    // (The speech cache's ~/.cache is the desktop's own place for it.)
    QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"Talvorin"});

    // The command line from the same install lists the voices.
    QProcess cli;
    cli.setProcessEnvironment(env);
    cli.start(prefix + "/bin/talvorin-cli", {"voices"});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY(QString::fromUtf8(cli.readAllStandardOutput()).contains("静静-女声"));
}

QTEST_MAIN(DesktopInstallTest)
#include "tst_desktopinstall.moc"
