// The speech clients and the one-chunk save, end to end through the local
// speech service over real HTTPS.
#include "baidurequest.h"
#include "jdrequest.h"
#include "jobharness.h"
#include "lentime.h"
#include "savejob.h"
#include "speechdfixture.h"
#include "synthworkers.h"
#include "voicecatalog.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

namespace {

const QString kShortText = QStringLiteral("你好，世界。今天天气很好！");

QList<QJsonObject> onPath(const QList<QJsonObject> &requests, const QString &path) {
    QList<QJsonObject> matching;
    for (const QJsonObject &r : requests) {
        if (r.value("path").toString() == path)
            matching << r;
    }
    return matching;
}

QString formField(const QJsonObject &request, const QString &name) {
    for (const QString &pair : request.value("body").toString().split('&')) {
        if (pair.startsWith(name + "="))
            return QUrl::fromPercentEncoding(pair.mid(name.size() + 1).replace('+', ' ').toUtf8());
    }
    return QString();
}

bool hasHeader(const QJsonObject &request, const QString &name) {
    for (const QString &key : request.value("headers").toObject().keys()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

class SaveJobTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void oneChunkSaveSpeaksAndLogsTheRequests_data();
    void oneChunkSaveSpeaksAndLogsTheRequests();
    void baiduRetriesKeepTokenAndCuid();
    void baiduWorkerGoesOnAfterFailedChunk();
    void baiduReplyDelayedPastFiveSeconds();
    void jdWorkerEndsAtBrokenReply_data();
    void jdWorkerEndsAtBrokenReply();
    void certificateFromAnotherCaIsRefused();
    void runBoundsAndEmptyRun();
    void segmentWorkerUsesEachRowsService();
    void failedSaveEndsWithoutHundred_data();
    void failedSaveEndsWithoutHundred();

private:
    SynthContext synthContext(JobHarness &harness, const ServiceSettings &settings) const;
    std::unique_ptr<SpeechdFixture> service_;
    std::unique_ptr<WorkDir> work_;
    std::unique_ptr<CapturedOutput> output_;
    ProgressChannel *channel_ = nullptr;
};

void SaveJobTest::initTestCase() {
    service_ = std::make_unique<SpeechdFixture>();
    QVERIFY(service_->isRunning());
}

void SaveJobTest::init() {
    work_ = std::make_unique<WorkDir>();
    service_->clearLog();
    output_ = std::make_unique<CapturedOutput>();
}

// No run may ever print a service key.
void SaveJobTest::cleanup() {
    const QByteArray printed = output_->finish();
    const ServiceSettings s = service_->settings();
    for (const QString &secret : {s.jdAppKey, s.jdSecretKey, s.baiduApiKey, s.baiduSecretKey})
        QVERIFY2(!printed.contains(secret.toUtf8()), "a service key was printed");
    work_.reset();
}

SynthContext SaveJobTest::synthContext(JobHarness &harness, const ServiceSettings &settings) const {
    return SynthContext{settings, "正常-2级", "正常", harness.context().media.progress,
                        sleepSeconds};
}

void SaveJobTest::oneChunkSaveSpeaksAndLogsTheRequests_data() {
    QTest::addColumn<QString>("voice");
    for (const QString &voice : voiceLabels())
        QTest::newRow(qPrintable(voice)) << voice;
}

void SaveJobTest::oneChunkSaveSpeaksAndLogsTheRequests() {
    QFETCH(QString, voice);
    JobHarness harness(service_->settings());
    JobInputs inputs{kShortText, voice, "正常-2级", "正常", "1", {}, "", "视频路径"};
    mainx(harness.context(), inputs);

    QCOMPARE(harness.progressValues(), (QList<int>{0, 5, 10, 60, 90, 100}));
    const QStringList mp3s = filesIn(work_->path("语音"), ".mp3");
    QCOMPARE(mp3s.size(), 1);
    QVERIFY(QRegularExpression("^\\d{13}\\.mp3$").match(mp3s[0]).hasMatch());
    QVERIFY(getLenTime(work_->path("语音/" + mp3s[0])) > 0.5);
    QVERIFY(filesIn(work_->path("cache"), "").isEmpty());

    const QList<QJsonObject> log = service_->requests();
    const VoiceEntry entry = lookupVoice(voice);
    if (entry.provider == "jd") {
        const QList<QJsonObject> jd = onPath(log, "/jdai/tts");
        QCOMPARE(jd.size(), 1);
        QCOMPARE(jd[0].value("body").toString(), kShortText);
        QVERIFY(!hasHeader(jd[0], "Content-Type"));
        QVERIFY(jd[0].value("target").toString().contains(
            "Property=%7B%22platform%22:%22Windows%22,%22version%22:%220.0.0.1%22,"));
        QVERIFY(jd[0].value("target").toString().contains("%22tim%22:" + entry.speaker + ","));
        QStringList keys;
        for (const QJsonValue &pair : jd[0].value("query").toArray())
            keys << pair.toArray().at(0).toString();
        QCOMPARE(keys,
                 (QStringList{"Service-Type", "Request-Id", "Sequence-Id", "Protocol", "Net-State",
                              "Applicator", "Property", "appkey", "timestamp", "sign"}));
    } else {
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0].value("path").toString(), QString("/oauth/2.0/token"));
        QCOMPARE(log[1].value("path").toString(), QString("/text2audio"));
        QCOMPARE(formField(log[1], "tex"), kShortText);
        QCOMPARE(formField(log[1], "per"), entry.speaker);
        QCOMPARE(formField(log[1], "spd"), QString("5"));
        QCOMPARE(formField(log[1], "pit"), QString("5"));
    }
}

void SaveJobTest::baiduRetriesKeepTokenAndCuid() {
    const bool written = getbdmp3_api_1(service_->settings(), work_->path("1.mp3"),
                                        "坏的#fault:error#", "106", 5, 5);
    QVERIFY(!written);
    QVERIFY(!QFile::exists(work_->path("1.mp3")));
    const QList<QJsonObject> log = service_->requests();
    QCOMPARE(log.size(), 4);
    QCOMPARE(log[0].value("path").toString(), QString("/oauth/2.0/token"));
    const QList<QJsonObject> tts = onPath(log, "/text2audio");
    QCOMPARE(tts.size(), 3);
    for (const QJsonObject &attempt : tts) {
        QCOMPARE(formField(attempt, "tok"), formField(tts[0], "tok"));
        QCOMPARE(formField(attempt, "cuid"), formField(tts[0], "cuid"));
    }
}

void SaveJobTest::baiduWorkerGoesOnAfterFailedChunk() {
    JobHarness harness(service_->settings());
    const QStringList chunks{"第一段#fault:error#", "第二段"};
    getbdmp3_thds(synthContext(harness, service_->settings()), 0, 2, chunks, "0", work_->path());
    QVERIFY(!QFile::exists(work_->path("1.mp3")));
    QVERIFY(QFile::exists(work_->path("2.mp3")));
    // Both chunks made their progress step, the failed one included.
    QCOMPARE(harness.progressValues(), (QList<int>{40, 60}));
    // A token before every synthesis: one per chunk.
    QCOMPARE(onPath(service_->requests(), "/oauth/2.0/token").size(), 2);
}

void SaveJobTest::baiduReplyDelayedPastFiveSeconds() {
    QElapsedTimer timer;
    timer.start();
    const bool written = getbdmp3_api_1(service_->settings(), work_->path("1.mp3"),
                                        "慢#fault:delay:6500#", "0", 5, 5);
    QVERIFY(!written);
    QVERIFY(!QFile::exists(work_->path("1.mp3")));
    QCOMPARE(onPath(service_->requests(), "/text2audio").size(), 3);
    QVERIFY2(timer.elapsed() >= 15000, "each attempt waits its five seconds");
}

void SaveJobTest::jdWorkerEndsAtBrokenReply_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("non-JSON reply") << "nonjson";
    QTest::newRow("no audio") << "noaudio";
    QTest::newRow("bad Base64") << "badbase64";
    QTest::newRow("empty body") << "empty";
    QTest::newRow("connection dropped") << "drop";
    QTest::newRow("error reply") << "error";
}

void SaveJobTest::jdWorkerEndsAtBrokenReply() {
    QFETCH(QString, fault);
    JobHarness harness(service_->settings());
    const QStringList chunks{"第一段", "第二段#fault:" + fault + "#", "第三段"};
    QVERIFY_EXCEPTION_THROWN(productwav_thds(synthContext(harness, service_->settings()), 0, 3,
                                             chunks, "1", work_->path()),
                             std::exception);
    QVERIFY(QFile::exists(work_->path("1.mp3")));
    QVERIFY(!QFile::exists(work_->path("2.mp3")));
    QVERIFY(!QFile::exists(work_->path("3.mp3")));
    QCOMPARE(harness.progressValues(), QList<int>{33});
    QCOMPARE(onPath(service_->requests(), "/jdai/tts").size(), 2);
}

void SaveJobTest::certificateFromAnotherCaIsRefused() {
    QTemporaryDir otherPki;
    QVERIFY(makeCa(otherPki.path()));
    ServiceSettings settings = service_->settings();
    settings.caFile = otherPki.filePath("ca.pem");
    QVERIFY_EXCEPTION_THROWN(requestJdAudio(settings, "你好", "1.0", "0"), std::exception);
    QVERIFY_EXCEPTION_THROWN(fetchBaiduToken(settings), std::exception);
    // Without the CA setting only the system store is trusted: refused too.
    settings.caFile.clear();
    QVERIFY_EXCEPTION_THROWN(requestJdAudio(settings, "你好", "1.0", "0"), std::exception);
    QVERIFY(service_->requests().isEmpty());
}

void SaveJobTest::runBoundsAndEmptyRun() {
    JobHarness harness(service_->settings());
    QStringList chunks;
    for (int i = 0; i < 15; ++i)
        chunks << QString("第%1段").arg(i + 1);
    const SynthContext ctx = synthContext(harness, service_->settings());
    productwav_thds(ctx, 14, 16, chunks, "0", work_->path());
    productwav_thds(ctx, 16, 18, chunks, "0", work_->path());
    QCOMPARE(filesIn(work_->path(), ".mp3"), QStringList{"15.mp3"});
    QCOMPARE(onPath(service_->requests(), "/jdai/tts").size(), 1);
    QCOMPARE(harness.progressValues().size(), 1);
}

void SaveJobTest::segmentWorkerUsesEachRowsService() {
    JobHarness harness(service_->settings());
    productwav_sp_thds(synthContext(harness, service_->settings()), 0, 2, {"百度", "京东"},
                       {"磊磊-男声", "静静-女声"}, {"快速-3级", "慢速-1级"}, {"低", "高"},
                       work_->path());
    QVERIFY(QFile::exists(work_->path("1.mp3")) && QFile::exists(work_->path("2.mp3")));
    const QList<QJsonObject> log = service_->requests();
    const QList<QJsonObject> baidu = onPath(log, "/text2audio");
    QCOMPARE(baidu.size(), 1);
    QCOMPARE(formField(baidu[0], "spd"), QString("8"));
    QCOMPARE(formField(baidu[0], "pit"), QString("1"));
    const QList<QJsonObject> jd = onPath(log, "/jdai/tts");
    QCOMPARE(jd.size(), 1);
    QVERIFY(jd[0].value("target").toString().contains("%22sp%22:0.5,"));
    QCOMPARE(harness.progressValues(), (QList<int>{40, 60}));
}

void SaveJobTest::failedSaveEndsWithoutHundred_data() {
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wrongBaiduKey");
    QTest::addColumn<QList<int>>("progress");
    QTest::newRow("token refused") << "萱萱-女声" << kShortText << true << QList<int>{0, 5, 10};
    QTest::newRow("Baidu attempts all fail")
        << "萌萌-女童" << kShortText + "#fault:error#" << false << QList<int>{0, 5, 10, 60};
    QTest::newRow("JD reply broken")
        << "冬冬-男声" << kShortText + "#fault:nonjson#" << false << QList<int>{0, 5, 10};
    QTest::newRow("empty text") << "静静-女声"
                                << "" << false << QList<int>{0, 5, 10};
}

void SaveJobTest::failedSaveEndsWithoutHundred() {
    QFETCH(QString, voice);
    QFETCH(QString, text);
    QFETCH(bool, wrongBaiduKey);
    QFETCH(QList<int>, progress);
    ServiceSettings settings = service_->settings();
    if (wrongBaiduKey)
        settings.baiduSecretKey = "wrong";
    JobHarness harness(settings);
    JobInputs inputs{text, voice, "正常-2级", "正常", "1", {}, "", "视频路径"};
    QVERIFY_EXCEPTION_THROWN(mainx(harness.context(), inputs), std::exception);
    QCOMPARE(harness.progressValues(), progress);
    QVERIFY(filesIn(work_->path("语音"), "").isEmpty());
}

QTEST_GUILESS_MAIN(SaveJobTest)
#include "tst_savejob.moc"
