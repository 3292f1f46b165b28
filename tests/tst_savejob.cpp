// The speech clients and the one-chunk save, end to end through the local
// speech service over real HTTPS.
#include "app/windowtext.h"
#include "core/jobfailure.h"
#include "core/keptfolder.h"
#include "core/textrules.h"
#include "jobs/savejob.h"
#include "jobs/settingscheck.h"
#include "media/lentime.h"
#include "support/jobharness.h"
#include "support/mediameasure.h"
#include "support/requestlog.h"
#include "support/servicetestcase.h"
#include "support/speechdfixture.h"
#include "tts/voicecatalog.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::app;
using namespace talvorin::testsupport;

namespace {

const QString kShortText = QStringLiteral("你好，世界。今天天气很好！");

QMap<QString, QByteArray> folderContents(const QString &folder) {
    QMap<QString, QByteArray> contents;
    for (const QString &name : filesIn(folder, "")) {
        QFile f(folder + "/" + name);
        contents[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    return contents;
}

// An earlier save in 语音 that a failed save must leave as it was.
QMap<QString, QByteArray> writeEarlierSave(const WorkDir &work) {
    QDir().mkpath(work.path("语音"));
    QFile::copy(work.path("system/1s.mp3"), work.path("语音/1700000000000.mp3"));
    writeFile(work.path("语音/1700000000000.ass"), "[Script Info]\n");
    return folderContents(work.path("语音"));
}

} // namespace

class SaveJobTest : public ServiceTestCase {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void oneChunkSaveSpeaksAndLogsTheRequests_data();
    void oneChunkSaveSpeaksAndLogsTheRequests();
    void savesDecodeAlikeEverywhere_data();
    void savesDecodeAlikeEverywhere();
    void failedSaveEndsWithoutHundred_data();
    void failedSaveEndsWithoutHundred();
    void failedSaveKeepsTheEarlierSave_data();
    void failedSaveKeepsTheEarlierSave();
    void unusableSettingFailsBeforeAnyRequest_data();
    void unusableSettingFailsBeforeAnyRequest();
    void controlCharactersNeverReachServiceOrSubtitles();
    void nothingWithoutSpeechIsSent();
    void interruptedCommitNeverBringsTheEarlierSaveBack();
    void dictionaryChangesOnlyWhatIsSent_data();
    void dictionaryChangesOnlyWhatIsSent();

private:
    std::unique_ptr<CapturedOutput> output_;
};

void SaveJobTest::init() {
    ServiceTestCase::init();
    output_ = std::make_unique<CapturedOutput>();
}

// No run may ever print a service key.
void SaveJobTest::cleanup() {
    const QByteArray printed = output_->finish();
    const ServiceSettings s = service_->settings();
    for (const QString &secret : {s.jdAppKey, s.jdSecretKey, s.baiduApiKey, s.baiduSecretKey})
        QVERIFY2(!printed.contains(secret.toUtf8()), "a service key was printed");
    ServiceTestCase::cleanup();
}

void SaveJobTest::oneChunkSaveSpeaksAndLogsTheRequests_data() {
    QTest::addColumn<QString>("voice");
    for (const QString &voice : voiceLabels())
        QTest::newRow(qPrintable(voice)) << voice;
}

void SaveJobTest::oneChunkSaveSpeaksAndLogsTheRequests() {
    QFETCH(QString, voice);
    writeEarlierSave(*work_);
    JobHarness harness(service_->settings());
    JobInputs inputs{kShortText, voice, "正常-2级", "正常", InputMode::SingleText,
                     {},         "",    "视频路径", {}};
    harness.save(inputs);

    QCOMPARE(harness.progressValues(), (QList<int>{0, 5, 10, 60, 90, 100}));
    // The earlier save is gone once this one has succeeded.
    const QStringList mp3s = filesIn(work_->path("语音"), ".mp3");
    QCOMPARE(mp3s.size(), 1);
    QCOMPARE(filesIn(work_->path("语音"), "").size(), 3);
    QVERIFY(!QDir(work_->path("语音.kept")).exists());
    QCOMPARE(harness.statusTexts().size(), 1);
    QVERIFY2(QRegularExpression("^已保存 " + mp3s[0] + "，时长 00:00:0[1-9]$")
                 .match(harness.statusTexts()[0])
                 .hasMatch(),
             qPrintable(harness.statusTexts()[0]));
    QVERIFY(QRegularExpression("^\\d{13}\\.mp3$").match(mp3s[0]).hasMatch());
    QVERIFY(getLenTime(work_->path("语音/" + mp3s[0])) > 0.5);

    const QList<QJsonObject> log = service_->requests();
    const VoiceEntry entry = lookupVoice(voice);
    if (entry.provider == Provider::Jd) {
        // A request per sentence, sent at once.
        const QList<QJsonObject> jd = onPath(log, "/jdai/tts");
        QCOMPARE(jd.size(), 2);
        QStringList bodies{jd[0].value("body").toString(), jd[1].value("body").toString()};
        bodies.sort();
        QCOMPARE(bodies, (QStringList{"今天天气很好！", "你好，世界。"}));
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
        // One token for the account, kept for every request (fetched by the
        // first Baidu save of this program).
        QVERIFY(onPath(log, "/oauth/2.0/token").size() <= 1);
        const QList<QJsonObject> tts = onPath(log, "/text2audio");
        QCOMPARE(tts.size(), 2);
        QStringList texts;
        for (const QJsonObject &request : tts) {
            texts << formField(request, "tex");
            QCOMPARE(formField(request, "per"), entry.speaker);
            QCOMPARE(formField(request, "spd"), QString("5"));
            QCOMPARE(formField(request, "pit"), QString("5"));
        }
        texts.sort();
        QCOMPARE(texts, (QStringList{"今天天气很好！", "你好，世界。"}));
    }
}

void SaveJobTest::savesDecodeAlikeEverywhere_data() {
    QTest::addColumn<QString>("voice");
    QTest::newRow("JD, which sends 24 kHz") << "静静-女声";
    QTest::newRow("Baidu, which sends 16 kHz") << "萱萱-女声";
}

// Against the services' own sample rates, a save of some length is
// published at a rate every decoder reads alike: ffmpeg's decoding and
// libmpg123's give the same samples, at the target loudness with the true
// peaks under the ceiling, as ffmpeg measures them.
void SaveJobTest::savesDecodeAlikeEverywhere() {
    QFETCH(QString, voice);
    SpeechdFixture ownRates({"--sample-rate", "0"});
    QVERIFY(ownRates.isRunning());
    JobHarness harness(ownRates.settings());
    QString text;
    for (int i = 1; i <= 24; ++i)
        text += QString("第%1句话，说到声音的高低和快慢，还有停顿。").arg(i) + (i % 6 ? "" : "\n");
    const SaveResult saved =
        harness.save({text, voice, "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}});
    QCOMPARE(sampleRateOf(saved.speech), 22050);
    double worst = 0;
    QVERIFY2(decodersAgree(saved.speech, &worst), qPrintable(QString::number(worst)));
    const R128 level = measureR128(saved.speech);
    QVERIFY2(qAbs(level.integrated + 16) <= 0.5 && level.truePeak <= -1.5,
             qPrintable(QString("%1 LUFS, %2 dBTP").arg(level.integrated).arg(level.truePeak)));
}

void SaveJobTest::failedSaveEndsWithoutHundred_data() {
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wrongBaiduKey");
    QTest::addColumn<QList<int>>("progress");
    QTest::newRow("token refused") << "萱萱-女声" << kShortText << true << QList<int>{0, 5, 10};
    // A refusal no wait can change ends the job where it is met.
    QTest::newRow("Baidu refuses")
        << "萌萌-女童" << kShortText + "#fault:error#" << false << QList<int>{0, 5, 10};
    QTest::newRow("JD reply broken")
        << "冬冬-男声" << kShortText + "#fault:nonjson#" << false << QList<int>{0, 5, 10};
    QTest::newRow("empty text") << "静静-女声"
                                << "" << false << QList<int>{0};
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
    JobInputs inputs{text, voice, "正常-2级", "正常", InputMode::SingleText,
                     {},   "",    "视频路径", {}};
    QVERIFY_EXCEPTION_THROWN(harness.save(inputs), std::exception);
    QCOMPARE(harness.progressValues(), progress);
    QVERIFY(filesIn(work_->path("语音"), "").isEmpty());
}

void SaveJobTest::failedSaveKeepsTheEarlierSave_data() {
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("service stopped") << "静静-女声" << kShortText << "no service"
                                     << "语音服务无法连接：";
    QTest::newRow("JD key changed") << "冬冬-男声" << kShortText << "JD key"
                                    << "密钥被拒绝（代码 10047：invalid sign）";
    QTest::newRow("Baidu key changed") << "磊磊-男声" << kShortText << "Baidu key"
                                       << "密钥被拒绝（代码 invalid_client：unknown client id）";
    QTest::newRow("service error") << "静静-女声" << kShortText + "#fault:error#"
                                   << ""
                                   << "服务返回错误（代码 10011：fault injected）";
    QTest::newRow("Baidu error page") << "萌萌-女童" << kShortText + "#fault:status:502#"
                                      << ""
                                      << "服务返回错误（代码 HTTP 502）";
    QTest::newRow("ffmpeg missing") << "静静-女声" << kShortText << "no ffmpeg"
                                    << "找不到 FFmpeg";
    QTest::newRow("nothing to say") << "静静-女声"
                                    << "。，！ \n……"
                                    << ""
                                    << "文本中没有可朗读的文字";
}

// Each failure says what went wrong in words, without a key, and the earlier
// save in 语音 is still there, untouched, with nothing beside it.
void SaveJobTest::failedSaveKeepsTheEarlierSave() {
    QFETCH(QString, voice);
    QFETCH(QString, text);
    QFETCH(QString, fault);
    QFETCH(QString, message);
    const QMap<QString, QByteArray> earlier = writeEarlierSave(*work_);
    ServiceSettings settings = service_->settings();
    if (fault == "no service")
        settings.jdTtsEndpoint = "https://127.0.0.1:1";
    if (fault == "JD key")
        settings.jdSecretKey = QString(32, 'f');
    if (fault == "Baidu key")
        settings.baiduApiKey = QString(24, 'x');
    // An empty folder in place of PATH: nothing named ffmpeg can be found.
    const QByteArray path =
        fault == "no ffmpeg" ? work_->path("system").toLocal8Bit() : qgetenv("PATH");
    const ScopedEnv restorePath("PATH", path);

    JobHarness harness(settings);
    try {
        harness.save({text, voice, "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}});
        QFAIL("the save succeeded");
    } catch (const JobFailure &e) {
        QVERIFY2(windowText(e).startsWith(message), qPrintable(windowText(e)));
        for (const QString &secret : {settings.jdAppKey, settings.jdSecretKey, settings.baiduApiKey,
                                      settings.baiduSecretKey})
            QVERIFY(!windowText(e).contains(secret) && !QString(e.what()).contains(secret));
    }
    QVERIFY(!harness.progressValues().contains(100));
    QCOMPARE(folderContents(work_->path("语音")), earlier);
    QVERIFY(!QDir(work_->path("语音.kept")).exists());
    QVERIFY(harness.statusTexts().isEmpty());
}

void SaveJobTest::unusableSettingFailsBeforeAnyRequest_data() {
    QTest::addColumn<QStringList>("voices"); // one: the text's; more: segment rows
    QTest::addColumn<QString>("change");     // setting=value; "%1" is the service's address
    QTest::addColumn<QString>("message");    // empty: the save succeeds
    QTest::newRow("JD's address empty") << QStringList{"静静-女声"} << "jd_tts_endpoint="
                                        << "缺少设置 jd_tts_endpoint";
    QTest::newRow("JD's address with a query")
        << QStringList{"静静-女声"} << "jd_tts_endpoint=%1/?to=elsewhere"
        << "设置 jd_tts_endpoint 不是有效的服务地址";
    QTest::newRow("Baidu's address with a user")
        << QStringList{"磊磊-男声"} << "baidu_token_endpoint=https://me@%1"
        << "设置 baidu_token_endpoint 不是有效的服务地址";
    QTest::newRow("Baidu's key empty, a segment row Baidu's")
        << QStringList{"静静-女声", "萌萌-女童"} << "baidu_secret_key="
        << "缺少设置 baidu_secret_key";
    QTest::newRow("JD's address empty, Baidu's voice")
        << QStringList{"萱萱-女声"} << "jd_tts_endpoint="
        << "";
}

// A key or address that no request could use fails the save at once, by
// the setting's name, before any request and without the retries a
// service that cannot be reached gets; another service's setting does not
// matter to a save that does not speak through it.
void SaveJobTest::unusableSettingFailsBeforeAnyRequest() {
    QFETCH(QStringList, voices);
    QFETCH(QString, change);
    QFETCH(QString, message);
    const QMap<QString, QByteArray> earlier = writeEarlierSave(*work_);
    ServiceSettings settings = service_->settings();
    const QString value = change.section('=', 1).arg(settings.jdTtsEndpoint.section("//", 1));
    const QMap<QString, QString *> fields{{"jd_tts_endpoint", &settings.jdTtsEndpoint},
                                          {"baidu_token_endpoint", &settings.baiduTokenEndpoint},
                                          {"baidu_secret_key", &settings.baiduSecretKey}};
    *fields.value(change.section('=', 0, 0)) = value;
    JobInputs inputs{kShortText, voices[0], "正常-2级", "正常", InputMode::SingleText,
                     {},         "",        "",         {}};
    if (voices.size() > 1) {
        inputs.mode = InputMode::Segments;
        for (const QString &voice : voices)
            inputs.segmentRows << SegmentRow{kShortText, voice, "正常-2级", "正常", "后不停顿"};
    }
    // Real time: a request sent and retried would take seconds.
    JobHarness harness(settings, 1.0);
    JobContext ctx = harness.context();
    ctx.services = servicesOf(harness.saveRequest(inputs));
    QElapsedTimer clock;
    clock.start();
    try {
        mainx(ctx, harness.saveRequest(inputs));
        QVERIFY2(message.isEmpty(), "the save succeeded");
    } catch (const JobFailure &e) {
        QVERIFY2(!message.isEmpty() && windowText(e).startsWith(message),
                 qPrintable(windowText(e)));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(service_->requests().isEmpty());
        QCOMPARE(folderContents(work_->path("语音")), earlier);
        QVERIFY(!QString(e.what()).contains(settings.jdSecretKey));
        return;
    }
    QCOMPARE(filesIn(work_->path("语音"), ".mp3").size(), 1);
}

void SaveJobTest::controlCharactersNeverReachServiceOrSubtitles() {
    JobHarness harness(service_->settings());
    const QString typed =
        QString("你好") + QChar(7) + "，世界" + QChar(27) + "。\t再见" + QChar(0) + "！";
    harness.save({typed, "静静-女声", "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}});
    const QList<QJsonObject> jd = onPath(service_->requests(), "/jdai/tts");
    QStringList bodies;
    for (const QJsonObject &request : jd)
        bodies << request.value("body").toString();
    bodies.sort();
    // White space that ends a request says nothing and is not sent.
    QCOMPARE(bodies, (QStringList{"你好，世界。", "再见！"}));
    const QStringList asses = filesIn(work_->path("语音"), ".ass");
    QCOMPARE(asses.size(), 1);
    const QString ass = readText(work_->path("语音/" + asses[0]));
    QVERIFY(ass.contains("世界"));
    for (const QChar c : {QChar(0), QChar(7), QChar(27)})
        QVERIFY(!ass.contains(c));
}

// A text ending in a line break leaves its last chunk with nothing to say:
// no request goes out for it and it is not counted as a chunk. The SRT kept
// beside the ASS takes the typed empty line without a blank line in a cue.
void SaveJobTest::nothingWithoutSpeechIsSent() {
    JobHarness harness(service_->settings());
    const QString text =
        QString("一句话。").repeated(77) + "甲\n\n" + QString("二句话。").repeated(77) + "乙\n";
    const SaveResult saved = harness.save(
        {text, "静静-女声", "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}});
    for (const QJsonObject &request : onPath(service_->requests(), "/jdai/tts"))
        QVERIFY2(hasSpeakableText(request.value("body").toString()),
                 qPrintable(request.value("body").toString()));
    QVERIFY2(harness.stageTexts().contains("正在合成语音 2/2 段"),
             qPrintable(harness.stageTexts().join(" | ")));
    QVERIFY(!harness.stageTexts().join(' ').contains("/3 段"));
    const QString srt = readText(saved.srt);
    QVERIFY(!srt.contains("\n\n\n") && !srt.startsWith('\n'));
    for (const QString &block : srt.split("\n\n", Qt::SkipEmptyParts))
        QVERIFY2(block.count('\n') >= 2 && block.count('\n') <= 3, qPrintable(block));
}

// A commit cut short by a kill left the earlier save half deleted: the next
// start clears it away and keeps the newer save, never the other way round.
void SaveJobTest::interruptedCommitNeverBringsTheEarlierSaveBack() {
    writeEarlierSave(*work_);
    {
        KeptFolder kept(work_->path("语音"));
        writeFile(work_->path("语音/1800000000000.mp3"), "newer");
        kept.commit();
    }
    QVERIFY(!QDir(work_->path("语音.kept")).exists());
    QVERIFY(!QDir(work_->path("语音.discarded")).exists());
    // What a kill mid-delete leaves: part of the earlier save, set aside.
    QVERIFY(QDir().mkpath(work_->path("语音.discarded")));
    writeFile(work_->path("语音.discarded/1700000000000.ass"), "[Script Info]\n");
    QVERIFY(!KeptFolder::restoreLeftover(work_->path("语音")));
    QCOMPARE(filesIn(work_->path("语音"), ""), QStringList{"1800000000000.mp3"});
    QVERIFY(!QDir(work_->path("语音.discarded")).exists());
}

QTEST_GUILESS_MAIN(SaveJobTest)
void SaveJobTest::dictionaryChangesOnlyWhatIsSent_data() {
    QTest::addColumn<QString>("voice");
    QTest::newRow("JD") << "静静-女声";
    QTest::newRow("Baidu") << "磊磊-男声";
}

// The services hear the spoken forms, the subtitles show the written text,
// and the speech cache tells a request sent through the dictionary from one
// sent without it.
void SaveJobTest::dictionaryChangesOnlyWhatIsSent() {
    QFETCH(QString, voice);
    const QString text = "我在重庆工作。AI让乐队更好！";
    SpeechCache cache(work_->path("speech_cache"), 100 * 1024 * 1024);
    JobHarness harness(service_->settings());
    harness.speechCache = &cache;
    const auto sentTexts = [&] {
        const QStringList sent = synthesisTexts(service_->requests());
        service_->clearLog();
        return sent;
    };
    const auto save = [&](const Pronunciations &words) {
        harness.pronunciations = words;
        return harness.save(
            {text, voice, "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}});
    };
    QVERIFY(!save({}).speech.isEmpty());
    QCOMPARE(sentTexts().size(), 2);

    const Pronunciations words({{"重庆", "崇庆"}, {"AI", "人工智能"}, {"乐队", "月队"}});
    const SaveResult saved = save(words);
    QStringList sent = sentTexts();
    sent.sort();
    QCOMPARE(sent, (QStringList{"人工智能让月队更好！", "我在崇庆工作。"}));
    for (const QString &path : {saved.subtitles, saved.srt}) {
        const QString shown = readText(path);
        QVERIFY2(shown.contains("重庆") && shown.contains("AI") && shown.contains("乐队"),
                 qPrintable(shown));
        QVERIFY2(!shown.contains("崇庆") && !shown.contains("人工智能"), qPrintable(shown));
    }
    // The same words read the same way again come from the cache.
    QVERIFY(!save(words).speech.isEmpty());
    QCOMPARE(sentTexts(), QStringList());
}

#include "tst_savejob.moc"
