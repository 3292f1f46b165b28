// talvorin-cli end to end: the real program against the local speech service
// and the real ffmpeg, as a batch script would run it.
#include "media/lentime.h"
#include "support/ffmpeglibs.h"
#include "support/requestlog.h"
#include "support/servicetestcase.h"
#include "support/subtitlecues.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <csignal>
#include <unistd.h>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::testsupport;

namespace {

// The frame at `seconds` of a video, decoded by ffmpeg.
QImage frameOf(const QString &video, double seconds) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-ss", QString::number(seconds), "-i",
                            video, "-frames:v", "1", "-c:v", "png", "-f", "image2pipe", "-"});
    ffmpeg.waitForFinished(60000);
    return QImage::fromData(ffmpeg.readAllStandardOutput(), "PNG");
}

struct CliResult {
    int status = -1;
    QString err;
    QString out;
};

} // namespace

class CliTest : public ServiceTestCase {
    Q_OBJECT
private slots:
    void init();
    void savesTwoFilesIntoAFolder();
    void savesASegmentsTable();
    void oneFailingFileAmongTwo();
    void refusesToOverwrite();
    void ctrlCStopsCleanly();
    void killedRunsFolderGoesAtTheNextRun();
    void mergesAVideo();
    void frameIsTheMergedFrame_data();
    void frameIsTheMergedFrame();
    void usageErrors_data();
    void usageErrors();
    void twoRunsAtOnceInOneFolder();
    void music_data();
    void music();
    void pauseClipsNotFound();
    void refusedInputs_data();
    void refusedInputs();
    void fullWorkFolderIsToldAsSuch();
    void twoRunsForOneResult();
    void failuresAreToldInChineseOnly();
    void dictionary_data();
    void dictionary();
    void versionOfBothPrograms();

private:
    QProcessEnvironment environment() const;
    QProcess *start(const QStringList &args);
    CliResult run(const QStringList &args);
    // Files left under the private temporary folder this test gives the program.
    QStringList leftInTemp() const;
};

void CliTest::init() {
    ServiceTestCase::init();
    const ServiceSettings s = service_->settings();
    writeFile(work_->path("talvorin.ini"),
              QString("[General]\njd_app_key=%1\njd_secret_key=%2\njd_tts_endpoint=%3\n"
                      "baidu_api_key=%4\nbaidu_secret_key=%5\nbaidu_token_endpoint=%6\n"
                      "baidu_tts_endpoint=%7\nmore_software_url=https://example.com\nca_file=%8\n")
                  .arg(s.jdAppKey, s.jdSecretKey, s.jdTtsEndpoint, s.baiduApiKey, s.baiduSecretKey,
                       s.baiduTokenEndpoint, s.baiduTtsEndpoint, s.caFile)
                  .toUtf8());
    QFile::setPermissions(work_->path("talvorin.ini"), QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(QDir().mkpath(work_->path("tmp")));
    writeFile(work_->path("a.txt"), "今天天气很好，我们一起去公园散步吧。");
    // GBK, as Chinese Windows saves a .txt: 你好，世界。
    writeFile(work_->path("b.txt"), "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\xA1\xA3");
}

QProcessEnvironment CliTest::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TALVORIN_CONFIG", work_->path("talvorin.ini"));
    env.insert("TMPDIR", work_->path("tmp"));
    return env;
}

QProcess *CliTest::start(const QStringList &args) {
    auto *process = new QProcess(this);
    process->setProcessEnvironment(environment());
    process->setWorkingDirectory(work_->path());
    process->start(TALVORIN_CLI, args);
    process->waitForStarted();
    return process;
}

CliResult CliTest::run(const QStringList &args) {
    QProcess *process = start(args);
    process->waitForFinished(120000);
    const CliResult result{process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
                           QString::fromUtf8(process->readAllStandardError()),
                           QString::fromUtf8(process->readAllStandardOutput())};
    delete process;
    return result;
}

QStringList CliTest::leftInTemp() const {
    QStringList left;
    QDirIterator it(work_->path("tmp"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        left << it.next();
    return left;
}

void CliTest::savesTwoFilesIntoAFolder() {
    const CliResult r =
        run({"save", "--voice", "静静", "--jobs", "2", "--out", "out/", "a.txt", "b.txt"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(filesIn(work_->path("out"), ""),
             (QStringList{"a.ass", "a.mp3", "a.srt", "b.ass", "b.mp3", "b.srt"}));
    for (const char *mp3 : {"out/a.mp3", "out/b.mp3"})
        QVERIFY(getLenTime(work_->path(mp3)) > 0.5);
    QVERIFY(readText(work_->path("out/b.srt")).contains("你好"));
    QVERIFY(readText(work_->path("out/a.ass")).contains("Dialogue:"));
    QCOMPARE(onPath(service_->requests(), "/jdai/tts").size(), 2);
    QVERIFY(leftInTemp().isEmpty());
}

void CliTest::savesASegmentsTable() {
    writeFile(work_->path("rows.csv"), "text,voice,speed,pitch,pause\n"
                                       "\"第一段, 有逗号\",冬冬,快速,,1\n"
                                       "第二段,磊磊,,低,0\n");
    const CliResult r = run({"save", "--segments", "rows.csv"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(QFile::exists(work_->path("rows.mp3")));
    // Two speech clips with the pause between them, which shows no cue.
    const QList<Cue> cues = srtCues(readText(work_->path("rows.srt")));
    QCOMPARE(cues.size(), 2);
    QVERIFY(cues[1].startCs - cues[0].endCs >= 100);
    QVERIFY(readText(work_->path("rows.srt")).contains("第一段, 有逗号"));
    const QList<QJsonObject> baidu = onPath(service_->requests(), "/text2audio");
    QCOMPARE(baidu.size(), 1);
    QCOMPARE(formField(baidu[0], "pit"), QString("1"));
}

void CliTest::oneFailingFileAmongTwo() {
    const CliResult r = run({"save", "missing.txt", "a.txt"});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("missing.txt: 无法打开文件"), qPrintable(r.err));
    QVERIFY(QFile::exists(work_->path("a.mp3")));
    QVERIFY(!QFile::exists(work_->path("missing.mp3")));
}

void CliTest::refusesToOverwrite() {
    QVERIFY(QDir().mkpath(work_->path("out")));
    writeFile(work_->path("out/a.mp3"), "earlier");
    const CliResult r = run({"save", "--out", "out", "a.txt"});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("a.txt: 已存在"), qPrintable(r.err));
    QCOMPARE(readText(work_->path("out/a.mp3")), QString("earlier"));
    QVERIFY(service_->requests().isEmpty());
    QCOMPARE(run({"save", "--out", "out", "--force", "a.txt"}).status, 0);
    QVERIFY(getLenTime(work_->path("out/a.mp3")) > 0.5);
}

void CliTest::ctrlCStopsCleanly() {
    QVERIFY(QDir().mkpath(work_->path("out")));
    writeFile(work_->path("out/b.mp3"), "earlier");
    writeFile(work_->path("slow.txt"), "服务很慢。#fault:delay:20000#");
    QProcess *cli = start({"save", "--force", "--out", "out", "slow.txt", "b.txt"});
    QTRY_VERIFY(!service_->requests().isEmpty());
    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(cli->processId()), SIGINT);
    QVERIFY(cli->waitForFinished(5000));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(cli->exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli->exitCode(), 130);
    QVERIFY(QString::fromUtf8(cli->readAllStandardError()).contains("slow.txt: 已停止"));
    QCOMPARE(filesIn(work_->path("out"), ""), QStringList{"b.mp3"});
    QCOMPARE(readText(work_->path("out/b.mp3")), QString("earlier"));
    // No work folder, no ffmpeg or other child working in it.
    QVERIFY(leftInTemp().isEmpty());
    // pgrep exits 1 when no process matches.
    QVERIFY(QProcess::execute("pgrep", {"-f", work_->path("tmp")}) == 1);
}

// A run killed outright leaves its private folder behind; the next run
// removes it, and only it: a running run's folder and folders that are not
// a run's stay.
void CliTest::killedRunsFolderGoesAtTheNextRun() {
    const QDir temp(work_->path("tmp"));
    const auto runFolders = [&temp] {
        return temp.entryList({"talvorin-cli-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    writeFile(work_->path("slow.txt"), "服务很慢。#fault:delay:20000#");
    QProcess *killed = start({"save", "--out", "killed", "slow.txt"});
    QTRY_VERIFY(!service_->requests().isEmpty());
    const QStringList left = runFolders();
    QCOMPARE(left.size(), 1);
    killed->kill();
    QVERIFY(killed->waitForFinished(5000));
    QCOMPARE(runFolders(), left);
    QVERIFY(temp.mkpath("talvorin-cli-mine"));
    writeFile(temp.filePath("talvorin-cli-mine/notes.txt"), "mine");

    QProcess *running = start({"save", "--out", "running", "slow.txt"});
    QTRY_VERIFY(runFolders().size() == 2 && !runFolders().contains(left[0]));
    const QStringList kept = runFolders();
    const CliResult r = run({"save", "a.txt"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(runFolders(), kept);
    QCOMPARE(readText(temp.filePath("talvorin-cli-mine/notes.txt")), QString("mine"));
    ::kill(static_cast<pid_t>(running->processId()), SIGINT);
    QVERIFY(running->waitForFinished(5000));
    QCOMPARE(runFolders(), QStringList{"talvorin-cli-mine"});
}

void CliTest::mergesAVideo() {
    QCOMPARE(run({"save", "a.txt"}).status, 0);
    QVERIFY(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                         "testsrc=s=640x360:r=10", "-t", "2", "-pix_fmt", "yuv420p",
                                         work_->path("我的 视频.mp4")}) == 0);
    const CliResult r =
        run({"merge", "--video", "我的 视频.mp4", "--speech", "a.mp3", "--out", "merged.mp4"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // The 2-second footage is shorter than the speech: the user is told it loops.
    QVERIFY2(r.err.contains("merged.mp4: 视频比语音短，已循环播放到语音结束"), qPrintable(r.err));
    QStringList kinds;
    for (const QJsonValue &stream : ffprobeStreams(work_->path("merged.mp4")))
        kinds << stream.toObject().value("codec_type").toString();
    QCOMPARE(kinds, (QStringList{"video", "audio"}));
    QVERIFY(leftInTemp().isEmpty());
}

void CliTest::frameIsTheMergedFrame_data() {
    QTest::addColumn<QSize>("size");
    // Upright and lying footage; their size proves nothing more at full HD.
    QTest::newRow("540x960") << QSize(540, 960);
    QTest::newRow("960x540") << QSize(960, 540);
}

// The frame the command line draws is the merged video's frame at the same
// time: the same footage, the same subtitles in the same place.
void CliTest::frameIsTheMergedFrame() {
    QFETCH(QSize, size);
    QCOMPARE(run({"save", "a.txt"}).status, 0);
    const QString video = work_->path("竖屏 视频.mp4");
    QVERIFY(QProcess::execute("ffmpeg",
                              {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                               QString("testsrc2=s=%1x%2:r=5").arg(size.width()).arg(size.height()),
                               "-t", "6", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                               "yuv420p", video}) == 0);
    const CliResult merged =
        run({"merge", "--video", video, "--speech", "a.mp3", "--out", "merged.mp4"});
    QVERIFY2(merged.status == 0, qPrintable(merged.err));
    const Cue first = assCues(readText(work_->path("a.ass"))).value(0);
    const double at = (first.startCs + first.endCs) / 200.0;
    const CliResult framed = run({"frame", "--video", video, "--subtitles", "a.ass", "--at",
                                  QString::number(at), "--out", "frame.png"});
    QVERIFY2(framed.status == 0, qPrintable(framed.err));

    const QImage drawn(work_->path("frame.png"));
    const QImage made = frameOf(work_->path("merged.mp4"), at);
    QCOMPARE(drawn.size(), size);
    QCOMPARE(made.size(), size);
    // The encoder's loss is a few grey levels on average; the subtitles'
    // ink, where it differs, differs by far more.
    double sum = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            sum += qAbs(qGray(drawn.pixel(x, y)) - qGray(made.pixel(x, y)));
    const double mean = sum / (size.width() * size.height());
    QVERIFY2(mean < 4, qPrintable(QString::number(mean)));
    const auto strongly = [&size](const QImage &a, const QImage &b) {
        int count = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                count += qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64;
        return count;
    };
    // Against the footage without subtitles, the ink stands out.
    const QImage bare = frameOf(video, at);
    const int ink = strongly(bare, made);
    const int off = strongly(drawn, made);
    QVERIFY2(ink > 500 && off * 20 < ink, qPrintable(QString("ink %1, off %2").arg(ink).arg(off)));
    QVERIFY(leftInTemp().isEmpty());
}

void CliTest::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("named"); // what the one-line error must name
    QTest::newRow("unknown option") << QStringList{"save", "--loud", "a.txt"} << "--loud";
    QTest::newRow("unknown voice")
        << QStringList{"save", "--voice", "小明", "a.txt"} << "“小明”（可选：静静、冬冬";
    QTest::newRow("unknown speed") << QStringList{"save", "--speed", "飞快", "a.txt"} << "飞快";
    QTest::newRow("no file") << QStringList{"save", "--voice", "冬冬"} << "--segments";
    QTest::newRow("merge without video")
        << QStringList{"merge", "--speech", "a.mp3", "--out", "o.mp4"} << "--video";
    QTest::newRow("a video and a background")
        << QStringList{"merge",    "--video", "v.mp4", "--background", "#000000",
                       "--speech", "a.mp3",   "--out", "o.mp4"}
        << "二选一";
    QTest::newRow("a colour that is none")
        << QStringList{"merge", "--background", "#12345", "--speech", "a.mp3", "--out", "o.mp4"}
        << "#RRGGBB";
    QTest::newRow("an odd size") << QStringList{"frame",  "--background", "#000000",
                                                "--size", "1081x1920",    "--subtitles",
                                                "a.ass",  "--out",        "f.png"}
                                 << "--size";
    QTest::newRow("a frame before the start")
        << QStringList{"frame", "--video", "v.mp4", "--subtitles", "a.ass",
                       "--at",  "-1",      "--out", "f.png"}
        << "--at";
    QTest::newRow("no command") << QStringList{} << "save、merge";
    QTest::newRow("music too far under the voice")
        << QStringList{"save", "--music-below-voice", "50", "a.txt"} << "0 到 40";
    QTest::newRow("a dictionary and none")
        << QStringList{"save", "--dictionary", "d.txt", "--no-dictionary", "a.txt"}
        << "--no-dictionary";
}

// A short line in the window's language that names what is wrong, and where
// the help is; not the whole usage.
void CliTest::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    const CliResult r = run(args);
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains(named), qPrintable(r.err));
    QVERIFY2(r.err.contains("用法见 talvorin-cli --help"), qPrintable(r.err));
    QVERIFY2(r.err.count('\n') == 2, qPrintable(r.err));
    QVERIFY(service_->requests().isEmpty());
}

void CliTest::twoRunsAtOnceInOneFolder() {
    QProcess *first = start({"save", "--out", "out", "a.txt"});
    QProcess *second = start({"save", "--out", "out", "--voice", "萱萱", "b.txt"});
    QVERIFY(first->waitForFinished(120000) && second->waitForFinished(120000));
    QCOMPARE(first->exitCode(), 0);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(filesIn(work_->path("out"), ""),
             (QStringList{"a.ass", "a.mp3", "a.srt", "b.ass", "b.mp3", "b.srt"}));
    QVERIFY(readText(work_->path("out/b.srt")).contains("你好"));
}

void CliTest::music_data() {
    QTest::addColumn<QString>("music"); // as given on the command line
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("published");
    QTest::addColumn<QString>("said");
    // ffmpeg works in the job's own folder: a relative name must still find it.
    QTest::newRow("relative path") << "bgm.mp3" << 0 << true << "a.txt -> a.mp3";
    // Checked before any request is paid for.
    QTest::newRow("no such file") << "无.mp3" << 1 << false << "背景音乐文件不存在或无法读取";
    // The speech was paid for: it is published, with the reason it has no music.
    QTest::newRow("not audio") << "文字.mp3" << 1 << true
                               << "a.txt: 背景音乐无法读取：语音已保存但没有配乐";
}

void CliTest::music() {
    QFETCH(QString, music);
    QFETCH(int, status);
    QFETCH(bool, published);
    QFETCH(QString, said);
    QVERIFY(QFile::copy(work_->path("system/2s.mp3"), work_->path("bgm.mp3")));
    writeFile(work_->path("文字.mp3"), "这不是音乐。\n");
    const CliResult r = run({"save", "--music", music, "a.txt"});
    QCOMPARE(r.status, status);
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    QCOMPARE(filesIn(work_->path(), ".mp3").contains("a.mp3"), published);
    QCOMPARE(QFile::exists(work_->path("a.srt")), published);
    QCOMPARE(service_->requests().isEmpty(), !published);
    // Standard output is the user's: no diagnostic line lands there.
    QCOMPARE(r.out, QString());
    QVERIFY(leftInTemp().isEmpty());
}

// Started from a copy outside the source tree, in a folder without system/:
// the failure names the clip and where it was looked for, before any request.
void CliTest::pauseClipsNotFound() {
    QVERIFY(QDir().mkpath(work_->path("a/b/c")) && QDir().mkpath(work_->path("elsewhere")));
    QVERIFY(QFile::copy(TALVORIN_CLI, work_->path("a/b/c/talvorin-cli")));
    QVERIFY(QFile::setPermissions(work_->path("a/b/c/talvorin-cli"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    writeFile(work_->path("elsewhere/rows.csv"), "text,voice,speed,pitch,pause\n第一段,,,,1\n");
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setWorkingDirectory(work_->path("elsewhere"));
    process.start(work_->path("a/b/c/talvorin-cli"), {"save", "--segments", "rows.csv"});
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(err.contains("找不到停顿音频 1s.mp3") && err.contains(work_->path("a/system")),
             qPrintable(err));
    QVERIFY(service_->requests().isEmpty());
}

void CliTest::refusedInputs_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("said");
    QTest::newRow("a table without its header")
        << QStringList{"save", "--segments", "noheader.csv"} << "第 1 行不是标题行";
    QTest::newRow("a line break in a segment's text")
        << QStringList{"save", "--segments", "breaks.csv"} << "第 2 行：文字中有换行";
    QTest::newRow("subtitles without a cue")
        << QStringList{"merge",       "--video",   "v.mp4", "--speech", "2s.mp3",
                       "--subtitles", "empty.ass", "--out", "m.mp4"}
        << "字幕文件中没有可读的字幕：请检查 --subtitles 指定的文件";
    QTest::newRow("a video that is none")
        << QStringList{"merge",       "--video", "文字.mp4", "--speech", "2s.mp3",
                       "--subtitles", "one.ass", "--out",    "m.mp4"}
        << "视频无法读取：请用 --video 指定一个 MP4 文件";
    QTest::newRow("a speech that is no MP3")
        << QStringList{"merge",       "--video", "v.mp4", "--speech", "文字.mp3",
                       "--subtitles", "one.ass", "--out", "m.mp4"}
        << "语音文件 文字.mp3 无法读取：请用 --speech 指定一个本程序保存的 MP3";
    QTest::newRow("a project of a later version")
        << QStringList{"save", "--project", "later.talvorin"}
        << "later.talvorin: 无法读取工程：这个工程文件来自更新的程序（版本 7）";
    QTest::newRow("a project whose music has gone")
        << QStringList{"save", "--project", "nomusic.talvorin"}
        << "工程中的背景音乐文件不存在或无法读取：/";
    QTest::newRow("a project's empty segment table")
        << QStringList{"save", "--project", "norows.talvorin"}
        << "norows.talvorin: 工程的分段表格中没有内容：请在工程中至少写一段";
    // A folder stands where the result goes.
    QTest::newRow("an output that cannot be written")
        << QStringList{"save", "--force", "--out", "taken", "a.txt"}
        << "/taken/a.mp3：请检查权限和磁盘空间";
}

// What the program cannot make right is refused with a message that says
// why, and never burns, loses or overwrites anything in silence.
void CliTest::refusedInputs() {
    QFETCH(QStringList, args);
    QFETCH(QString, said);
    writeFile(work_->path("noheader.csv"), "第一段,冬冬,,,1\n第二段,,,,0\n");
    writeFile(work_->path("breaks.csv"), "text,voice,speed,pitch,pause\n\"两\n行\",,,,0\n");
    writeFile(work_->path("empty.ass"), "[Script Info]\n");
    writeFile(work_->path("one.ass"),
              "[Events]\nDialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,你好\n");
    writeFile(work_->path("文字.mp4"), "这不是视频。\n");
    writeFile(work_->path("文字.mp3"), "这不是语音。\n");
    QVERIFY(QFile::copy(work_->path("system/2s.mp3"), work_->path("2s.mp3")));
    QVERIFY(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                         "testsrc=s=320x240:r=5", "-t", "1", "-pix_fmt", "yuv420p",
                                         work_->path("v.mp4")}) == 0);
    QVERIFY(QDir().mkpath(work_->path("taken/a.mp3")));
    writeFile(work_->path("later.talvorin"), R"({"version":7,"text":"新版本"})");
    writeFile(work_->path("nomusic.talvorin"),
              R"({"version":1,"text":"音乐没了。","music":"走了的歌.mp3"})");
    writeFile(work_->path("norows.talvorin"),
              R"({"version":1,"mode":"segments","segments":{"rows":[]}})");
    const CliResult r = run(args);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    // A project's paths are its own folder's.
    if (args.contains("nomusic.talvorin"))
        QVERIFY2(r.err.contains(work_->path("走了的歌.mp3")), qPrintable(r.err));
    QVERIFY(!QFile::exists(work_->path("m.mp4")));
    QVERIFY(filesIn(work_->path("taken"), "").isEmpty());
    if (!args.contains("a.txt"))
        QVERIFY(service_->requests().isEmpty());
}

// A work folder whose disk fills up during the burn-in is said to be full,
// not the video unreadable. Its small disk is mounted only where the tests
// run as root.
void CliTest::fullWorkFolderIsToldAsSuch() {
    QCOMPARE(run({"save", "a.txt"}).status, 0);
    const QString video = work_->path("v.mp4");
    // Noise, stored losslessly: megabytes of footage, whose burnt copy (some
    // 2 MB) stops part-way, its partial output more than a megabyte.
    QVERIFY(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                         "nullsrc=s=640x360:r=5,geq=random(1)*255:128:128", "-t",
                                         "6", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0",
                                         "-pix_fmt", "yuv420p", video}) == 0);
    const QString room = QString::number(QFileInfo(video).size() + 1536 * 1024);
    if (::geteuid() != 0 || QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=" + room,
                                                        "tmpfs", work_->path("tmp")}) != 0)
        QSKIP("a small disk can be mounted only as root");
    const auto unmount = qScopeGuard([this] { QProcess::execute("umount", {work_->path("tmp")}); });
    const CliResult r = run({"merge", "--video", video, "--speech", "a.mp3", "--out", "m.mp4"});
    QCOMPARE(r.status, 1);
    // The burn-in had started.
    QVERIFY2(r.err.contains("m.mp4: 20%"), qPrintable(r.err));
    QVERIFY2(r.err.contains("无法写入临时工作目录中的文件：请检查权限和磁盘空间"),
             qPrintable(r.err));
    QVERIFY(!QFile::exists(work_->path("m.mp4")));
}

// Two runs that would write the same result: one wins, the other fails with
// the usual message instead of silently replacing it.
void CliTest::twoRunsForOneResult() {
    QProcess *first = start({"save", "--out", "out", "a.txt"});
    QProcess *second = start({"save", "--out", "out", "--voice", "萱萱", "a.txt"});
    QVERIFY(first->waitForFinished(120000) && second->waitForFinished(120000));
    QCOMPARE(QList<int>({first->exitCode(), second->exitCode()}).count(0), 1);
    const QString err =
        QString::fromUtf8(first->readAllStandardError() + second->readAllStandardError());
    QVERIFY2(err.contains("已存在 ") && err.contains("加 --force 覆盖"), qPrintable(err));
    QCOMPARE(filesIn(work_->path("out"), ""), (QStringList{"a.ass", "a.mp3", "a.srt"}));
    QVERIFY(getLenTime(work_->path("out/a.mp3")) > 0.5);
}

// The command line speaks Chinese only: a failure in the window's words, no
// English worker line even without --quiet, no complaint about a setting
// only the window uses, and a word where an option does nothing.
void CliTest::failuresAreToldInChineseOnly() {
    writeFile(work_->path("bad.txt"), "坏的#fault:error#");
    const ScopedEnv noPage("TALVORIN_MORE_SOFTWARE_URL", "");
    const CliResult r = run({"save", "--voice", "萱萱", "bad.txt"});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("bad.txt: 服务返回错误（代码 500"), qPrintable(r.err));
    for (const char *english : {"attempt", "worker", "failed", "stopped"})
        QVERIFY2(!r.err.contains(english), qPrintable(r.err));
    QVERIFY2(!r.err.contains("more_software_url"), qPrintable(r.err));
    const CliResult pitch = run({"save", "--voice", "冬冬", "--pitch", "高", "a.txt"});
    QCOMPARE(pitch.status, 0);
    QVERIFY2(pitch.err.contains("冬冬只有一种语调，--pitch 对它不起作用"), qPrintable(pitch.err));
}

void CliTest::dictionary_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("sent");   // the one request's text; none when empty
    QTest::addColumn<QString>("stderr"); // what the report must say
    QTest::newRow("the one beside the settings") << QStringList{} << 0 << "我们去崇庆。"
                                                 << "读音修正文件第 2 行格式不对";
    QTest::newRow("another one named")
        << QStringList{"--dictionary", "other.txt"} << 0 << "我们去山城。"
        << "";
    QTest::newRow("none") << QStringList{"--no-dictionary"} << 0 << "我们去重庆。"
                          << "";
    QTest::newRow("one named that is not there")
        << QStringList{"--dictionary", "missing.txt"} << 1 << ""
        << "找不到读音修正文件";
}

// The services hear the dictionary's spoken forms; the subtitles keep the text.
void CliTest::dictionary() {
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, sent);
    QFETCH(QString, stderr);
    writeFile(work_->path("pronunciations.txt"), "重庆=崇庆\n坏的一行\n");
    writeFile(work_->path("other.txt"), "重庆=山城\n");
    writeFile(work_->path("c.txt"), "我们去重庆。");
    const CliResult r = run(QStringList{"save"} + options + QStringList{"c.txt"});
    QVERIFY2(r.status == status, qPrintable(r.err));
    QVERIFY2(r.err.contains(stderr), qPrintable(r.err));
    QCOMPARE(synthesisTexts(service_->requests()),
             sent.isEmpty() ? QStringList() : QStringList{sent});
    if (status == 0)
        QCOMPARE(srtCues(readText(work_->path("c.srt"))).value(0).text, QString("我们去重庆"));
}

// Both programs tell their version, the project's and the git revision's,
// without a settings file or a display.
void CliTest::versionOfBothPrograms() {
    QVERIFY(QFile::remove(work_->path("talvorin.ini")));
    const QRegularExpression version("^[0-9]+\\.[0-9]+\\.[0-9]+( \\([0-9a-f]{7,}\\))?$");
    for (const QString &program : {QString(TALVORIN_CLI), QString(TALVORIN_PROGRAM)}) {
        QProcess process;
        QProcessEnvironment env = environment();
        env.remove("DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.start(program, {"--version"});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        const QString said = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        const QString name = QFileInfo(program).fileName();
        QVERIFY2(said.startsWith(name + " "), qPrintable(said));
        QVERIFY2(version.match(said.mid(name.size() + 1)).hasMatch(), qPrintable(said));
    }
    QVERIFY(!QFile::exists(work_->path("talvorin.ini")));
}

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
