// Segment-mode saves end to end: one clip per row from the row's own service,
// pauses between, joined into one MP3, one subtitle entry per clip.
#include "app/mainwindow.h"
#include "core/jobfailure.h"
#include "jobs/savejob.h"
#include "media/lentime.h"
#include "support/jobharness.h"
#include "support/requestlog.h"
#include "support/servicetestcase.h"
#include "support/speechdfixture.h"
#include "support/subtitlecues.h"

#include <QComboBox>
#include <QtTest>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::config;
using namespace talvorin::jobs;
using namespace talvorin::app;
using namespace talvorin::testsupport;

namespace {

SegmentRow row(const QString &text, const QString &voice, const QString &pause,
               const QString &speed = "正常-2级", const QString &pitch = "正常") {
    return SegmentRow{text, voice, speed, pitch, pause};
}

JobInputs segmentInputs(const QList<SegmentRow> &rows) {
    return JobInputs{"", "静静-女声", "正常-2级", "正常", InputMode::Segments, rows, "", "", {}};
}

QString onlyMp3(const WorkDir &work) {
    const QStringList mp3s = filesIn(work.path("语音"), ".mp3");
    return mp3s.size() == 1 ? work.path("语音/" + mp3s[0]) : QString();
}

// A clip in the joined speech lasts as long as its row's speech (or its
// pause), give or take half an MP3 frame (each clip takes whole frames) and
// the cues' centiseconds; longer by up to an encoder's delay and a frame of
// padding where the speech ends without quiet to give them.
const double kShorterSeconds = 0.025;
const double kLongerSeconds = 0.09;

// The cues ffmpeg wrote, one per clip: each clip's text, one after another
// from the start to the end of the MP3, each lasting as long as its clip.
void compareClips(const WorkDir &work, const QStringList &texts, const QList<double> &clips) {
    const QString mp3 = onlyMp3(work);
    QVERIFY(!mp3.isEmpty());
    const QList<Cue> written = assCues(readText(mp3.chopped(4) + ".ass"));
    QCOMPARE(written.size(), texts.size());
    QCOMPARE(written.first().startCs, 0);
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(written[i].text, texts[i].trimmed());
        if (i > 0)
            QCOMPARE(written[i].startCs, written[i - 1].endCs);
        const double lasts = (written[i].endCs - written[i].startCs) / 100.0;
        QVERIFY2(
            lasts >= clips[i] - kShorterSeconds && lasts <= clips[i] + kLongerSeconds,
            qPrintable(
                QString("clip %1 lasts %2 s, its speech %3 s").arg(i).arg(lasts).arg(clips[i])));
    }
    QVERIFY(qAbs(written.last().endCs / 100.0 - getLenTime(mp3)) <= 0.011);
}

// The playing time of a row's speech as the service sent it.
double rowSpeech(const WorkDir &work, int row) {
    return getLenTime(work.path(QString("cache/%1.1.mp3").arg(row)));
}

} // namespace

class SegmentSaveTest : public ServiceTestCase {
    Q_OBJECT
private slots:
    void twoRowsWithAPauseBetween();
    void pauseAfterTheLastRowEndsTheMp3();
    void threeRowsStepTheProgress();
    void oneRow_data();
    void oneRow();
    void failedClipFailsTheSave_data();
    void failedClipFailsTheSave();
    void noSegmentRowEndsAtTheAssembly();
    void controlRowReachesTheJobThroughTheWindow();
};

// A JD row with a pause of 2 s, then a Baidu row: three clips, in order,
// three cues with a space between, each row at its own service with that
// service's speed and pitch.
void SegmentSaveTest::twoRowsWithAPauseBetween() {
    JobHarness harness(service_->settings());
    harness.save(segmentInputs({row("第一个人说话。", "冬冬-男声", "后接停顿2秒", "慢速-1级", "高"),
                                row("第二个人回答。", "萌萌-女童", "后不停顿", "快速-3级", "低")}));

    compareClips(
        *work_, {"第一个人说话。", " ", "第二个人回答。"},
        {rowSpeech(*work_, 1), getLenTime(work_->path("system/2s.mp3")), rowSpeech(*work_, 2)});

    const QList<QJsonObject> log = service_->requests();
    const QList<QJsonObject> jd = onPath(log, "/jdai/tts");
    QCOMPARE(jd.size(), 1);
    QCOMPARE(jd[0].value("body").toString(), QString("第一个人说话。"));
    QVERIFY(jd[0].value("target").toString().contains("%22sp%22:0.5,%22tim%22:1,"));
    const QList<QJsonObject> baidu = onPath(log, "/text2audio");
    QCOMPARE(baidu.size(), 1);
    QCOMPARE(formField(baidu[0], "tex"), QString("第二个人回答。"));
    QCOMPARE(formField(baidu[0], "per"), QString("103"));
    QCOMPARE(formField(baidu[0], "spd"), QString("8"));
    QCOMPARE(formField(baidu[0], "pit"), QString("1"));
    QCOMPARE(harness.progressValues(), (QList<int>{0, 5, 40, 60, 90, 100}));
}

void SegmentSaveTest::pauseAfterTheLastRowEndsTheMp3() {
    JobHarness harness(service_->settings());
    harness.save(segmentInputs({row("开始。", "静静-女声", "后不停顿"),
                                row("结束以后停三秒。", "磊磊-男声", "后接停顿3秒")}));
    compareClips(
        *work_, {"开始。", "结束以后停三秒。", " "},
        {rowSpeech(*work_, 1), rowSpeech(*work_, 2), getLenTime(work_->path("system/3s.mp3"))});
}

void SegmentSaveTest::threeRowsStepTheProgress() {
    JobHarness harness(service_->settings());
    harness.save(
        segmentInputs({row("一。", "静静-女声", "后不停顿"), row("二。", "萱萱-女声", "后不停顿"),
                       row("三。", "薰薰-女声", "后不停顿")}));
    QCOMPARE(harness.progressValues(), (QList<int>{0, 5, 33, 46, 59, 90, 100}));
    QCOMPARE(assCues(readText(onlyMp3(*work_).chopped(4) + ".ass")).size(), 3);
}

void SegmentSaveTest::oneRow_data() {
    QTest::addColumn<QString>("pause");
    QTest::addColumn<int>("cues");
    QTest::addColumn<double>("pauseSeconds");
    QTest::newRow("without a pause") << "后不停顿" << 1 << 0.0;
    QTest::newRow("with a pause: both joined") << "后接停顿1秒" << 2 << 1.0;
}

// A table of one row: the pause, when asked for, belongs to the output.
void SegmentSaveTest::oneRow() {
    QFETCH(QString, pause);
    QFETCH(int, cues);
    QFETCH(double, pauseSeconds);
    JobHarness harness(service_->settings());
    harness.save(segmentInputs({row("只有一行。", "轩轩-男童", pause)}));
    if (cues == 1)
        compareClips(*work_, {"只有一行。"}, {rowSpeech(*work_, 1)});
    else
        compareClips(*work_, {"只有一行。", " "}, {rowSpeech(*work_, 1), pauseSeconds});
}

void SegmentSaveTest::failedClipFailsTheSave_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QString>("code");
    QTest::newRow("JD refuses the last row") << "坏的#fault:error#"
                                             << "静静-女声"
                                             << "10011";
    QTest::newRow("Baidu refuses the last row") << "坏的#fault:error#"
                                                << "萱萱-女声"
                                                << "500";
}

// A missing clip fails the save: no MP3 that looks done without a segment,
// and the earlier save is back.
void SegmentSaveTest::failedClipFailsTheSave() {
    QFETCH(QString, text);
    QFETCH(QString, voice);
    QFETCH(QString, code);
    QVERIFY(QDir().mkpath(work_->path("语音")));
    writeFile(work_->path("语音/1700000000000.ass"), "[Script Info]\n");
    JobHarness harness(service_->settings());
    try {
        harness.save(segmentInputs(
            {row("第一行。", "冬冬-男声", "后接停顿1秒"), row(text, voice, "后不停顿")}));
        QFAIL("the save succeeded");
    } catch (const JobFailure &e) {
        QCOMPARE(e.serviceCode(), code);
    }
    QCOMPARE(filesIn(work_->path("语音"), ""), QStringList{"1700000000000.ass"});
    QVERIFY(!harness.progressValues().contains(90));
}

void SegmentSaveTest::noSegmentRowEndsAtTheAssembly() {
    JobHarness harness(service_->settings());
    try {
        harness.save(segmentInputs({}));
        QFAIL("a save without segments succeeded");
    } catch (const JobFailure &e) {
        QCOMPARE(e.kind(), FailureKind::NoSegments);
    }
    QCOMPARE(harness.progressValues(), (QList<int>{0, 5}));
    QVERIFY(service_->requests().isEmpty());
}

// With the control row at its first items, every row keeps its own voice and
// takes row 2's speed, pitch and pause.
void SegmentSaveTest::controlRowReachesTheJobThroughTheWindow() {
    AppSettings settings;
    settings.services = service_->settings();
    MyMainWindow w(settings);
    w.pauseScale = kTestPauseScale;
    w.pushButton_12->click();
    for (int i = 0; i < 4; ++i)
        w.pushButton_13->click();
    const QStringList texts{"京东的声音。", "百度的声音。", "又是京东。"};
    const QStringList voices{"冬冬-男声", "磊磊-男声", "薰薰-女声"};
    for (int r = 1; r <= 3; ++r) {
        w.tableWidget->setItem(r, 0, new QTableWidgetItem(texts[r - 1]));
        qobject_cast<QComboBox *>(w.tableWidget->cellWidget(r, 1))->setCurrentText(voices[r - 1]);
        qobject_cast<QComboBox *>(w.tableWidget->cellWidget(r, 2))->setCurrentIndex(r % 3);
    }
    qobject_cast<QComboBox *>(w.tableWidget->cellWidget(1, 3))->setCurrentText("低");
    qobject_cast<QComboBox *>(w.tableWidget->cellWidget(1, 4))->setCurrentText("后接停顿1秒");
    w.pushButton_4->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.jobRunning(), 60000);
    QVERIFY2(w.statusbar->currentMessage().startsWith("已保存"),
             qPrintable(w.statusbar->currentMessage()));

    // Row 2 chose "快速-3级" and "低": JD sp 2.0 for both JD rows, Baidu spd 8 and pit 1.
    const QList<QJsonObject> log = service_->requests();
    const QList<QJsonObject> jd = onPath(log, "/jdai/tts");
    QCOMPARE(jd.size(), 2);
    for (const QJsonObject &request : jd)
        QVERIFY(request.value("target").toString().contains("%22sp%22:2.0,"));
    const QList<QJsonObject> baidu = onPath(log, "/text2audio");
    QCOMPARE(baidu.size(), 1);
    QCOMPARE(formField(baidu[0], "per"), QString("106"));
    QCOMPARE(formField(baidu[0], "spd"), QString("8"));
    QCOMPARE(formField(baidu[0], "pit"), QString("1"));
    // Every row is followed by row 2's pause: six clips, six cues.
    const QStringList mp3s = filesIn(work_->path("语音"), ".mp3");
    QCOMPARE(mp3s.size(), 1);
    QCOMPARE(assCues(readText(work_->path("语音/" + mp3s[0].chopped(4) + ".ass"))).size(), 6);
}

QTEST_MAIN(SegmentSaveTest)
#include "tst_segmentsave.moc"
