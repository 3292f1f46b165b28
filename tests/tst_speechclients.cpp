// The speech clients and their workers against the local speech service over
// real HTTPS: retries, refused replies, limits, certificates and cancelling.
#include "config/settings.h"
#include "jobs/connectiontest.h"
#include "support/jobharness.h"
#include "support/requestlog.h"
#include "support/servicetestcase.h"
#include "support/speechdfixture.h"
#include "tts/baidurequest.h"
#include "tts/jdrequest.h"
#include "tts/refusals.h"
#include "tts/synthworkers.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::config;
using namespace talvorin::jobs;
using namespace talvorin::testsupport;

Q_DECLARE_METATYPE(talvorin::core::FailureKind)
Q_DECLARE_METATYPE(talvorin::tts::Provider)

namespace {
SynthVoice jdVoice(const QString &label) {
    return resolveVoice(label, "正常-2级", "正常");
}
} // namespace

class SpeechClientsTest : public ServiceTestCase {
    Q_OBJECT
private slots:
    void baiduRetriesKeepTokenAndCuid();
    void baiduRepliesThatAreNoAudioAreRetried_data();
    void baiduRepliesThatAreNoAudioAreRetried();
    void baiduWorkerGoesOnAfterFailedChunk();
    void baiduReplyDelayedPastFiveSeconds();
    void tricklingServerFailsAtTheOverallLimit();
    void cancelAbortsARequestInFlight();
    void jdWorkerEndsAtBrokenReply_data();
    void jdWorkerEndsAtBrokenReply();
    void untrustedCertificateIsRefused_data();
    void untrustedCertificateIsRefused();
    void connectionsAreKeptAndRenewed();
    void runBoundsAndEmptyRun();
    void segmentWorkerUsesEachRowsService();
    void keptConnectionsStayOutOfChildren();
    void serviceLogMasksTheKeys();
    void serviceSpeaksRequestsAtOnce();
    void textSoundsTheSameAfterOthers();
    void hungSpeakersAreReplaced();
    void connectionTestSaysWhetherTheKeysWork_data();
    void connectionTestSaysWhetherTheKeysWork();
    void setUpServiceServesTheSettingsItWrote();

private:
    SynthContext synthContext(JobHarness &harness) const;
};

SynthContext SpeechClientsTest::synthContext(JobHarness &harness) const {
    SynthContext ctx;
    ctx.settings = service_->settings();
    ctx.progress = harness.context().media.progress;
    ctx.sleep = harness.sleeper();
    ctx.cancel = &harness.cancel;
    return ctx;
}

// A busy service is asked again with the same form: the same token (kept
// for the account) and the same cuid, up to six attempts.
void SpeechClientsTest::baiduRetriesKeepTokenAndCuid() {
    JobHarness harness(service_->settings());
    RequestHooks hooks;
    hooks.sleep = harness.sleeper();
    const auto failure = getbdmp3_api_1(service_->settings(), work_->path("1.mp3"),
                                        "忙#fault:status:502#", "106", 5, 5, hooks);
    QVERIFY(failure);
    QCOMPARE(failure->serviceCode(), QString("HTTP 502"));
    QVERIFY(!QFile::exists(work_->path("1.mp3")));
    const QList<QJsonObject> log = service_->requests();
    QVERIFY(onPath(log, "/oauth/2.0/token").size() <= 1);
    const QList<QJsonObject> tts = onPath(log, "/text2audio");
    QCOMPARE(tts.size(), 6);
    for (const QJsonObject &attempt : tts) {
        QCOMPARE(formField(attempt, "tok"), formField(tts[0], "tok"));
        QCOMPARE(formField(attempt, "cuid"), formField(tts[0], "cuid"));
    }
}

void SpeechClientsTest::baiduRepliesThatAreNoAudioAreRetried_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("attempts");
    QTest::newRow("HTML 502 page: busy") << "status:502"
                                         << "HTTP 502" << 6;
    QTest::newRow("HTTP 413: final") << "status:413"
                                     << "HTTP 413" << 1;
    QTest::newRow("HTML with status 200: final") << "nonjson"
                                                 << "" << 1;
    QTest::newRow("empty 200 body: final") << "empty"
                                           << "" << 1;
    QTest::newRow("error reply: final") << "error"
                                        << "500" << 1;
}

// Only an HTTP 200 with an audio type and a body is speech; anything else is
// a failed attempt, sent again only when the service was busy, and never
// saved as an MP3.
void SpeechClientsTest::baiduRepliesThatAreNoAudioAreRetried() {
    QFETCH(QString, fault);
    QFETCH(QString, code);
    QFETCH(int, attempts);
    JobHarness harness(service_->settings());
    RequestHooks hooks;
    hooks.sleep = harness.sleeper();
    const auto failure = getbdmp3_api_1(service_->settings(), work_->path("1.mp3"),
                                        "回复#fault:" + fault + "#", "0", 5, 5, hooks);
    QVERIFY(failure);
    QCOMPARE(failure->serviceCode(), code);
    QVERIFY(!QFile::exists(work_->path("1.mp3")));
    QCOMPARE(onPath(service_->requests(), "/text2audio").size(), attempts);
}

// A request that fails for good ends its job's requests: the next chunk is
// never sent (it would be paid for, and the job fails anyway).
void SpeechClientsTest::baiduWorkerGoesOnAfterFailedChunk() {
    JobHarness harness(service_->settings());
    ChunkFailures failures;
    std::atomic<bool> failedForGood{false};
    SynthContext ctx = synthContext(harness);
    ctx.failures = &failures;
    ctx.failedForGood = &failedForGood;
    const QStringList chunks{"第一段#fault:error#", "第二段"};
    QVERIFY_EXCEPTION_THROWN(getbdmp3_thds(ctx, 0, 2, chunks,
                                           resolveVoice("萱萱-女声", "正常-2级", "正常"),
                                           work_->path()),
                             JobFailure);
    QVERIFY(filesIn(work_->path(), ".mp3").isEmpty());
    QVERIFY(failures.of(0) && failures.of(0)->serviceCode() == "500");
    QVERIFY(!failures.of(1));
    QCOMPARE(onPath(service_->requests(), "/text2audio").size(), 1);
    QVERIFY(onPath(service_->requests(), "/oauth/2.0/token").size() <= 1);
}

// Five seconds without reply data fail an attempt; the request's own time
// bound (here 12 s instead of 60) ends the tries, stalls included.
void SpeechClientsTest::baiduReplyDelayedPastFiveSeconds() {
    JobHarness harness(service_->settings());
    RequestHooks hooks;
    hooks.sleep = harness.sleeper();
    hooks.policy.budgetSeconds = 12;
    QElapsedTimer timer;
    timer.start();
    const auto failure = getbdmp3_api_1(service_->settings(), work_->path("1.mp3"),
                                        "慢#fault:delay:6500#", "0", 5, 5, hooks);
    QVERIFY(failure);
    QCOMPARE(failure->kind(), FailureKind::ServiceTimeout);
    QVERIFY(!QFile::exists(work_->path("1.mp3")));
    // Two whole attempts, and a last one cut to what the budget leaves.
    const int sent = onPath(service_->requests(), "/text2audio").size();
    QVERIFY2(sent == 2 || sent == 3, qPrintable(QString::number(sent)));
    QVERIFY2(timer.elapsed() >= 10000 && timer.elapsed() < 12500,
             qPrintable(QString::number(timer.elapsed())));
}

// A byte a second never trips the stall rule; the overall limit ends it.
void SpeechClientsTest::tricklingServerFailsAtTheOverallLimit() {
    const ServiceSettings s = service_->settings();
    const QString token = fetchBaiduToken(s);
    const QByteArray form = formEncode(baiduTtsFields("细水#fault:trickle#", token, 1, 5, 5, "0"));
    QElapsedTimer timer;
    timer.start();
    try {
        (void)httpPost((s.baiduTtsEndpoint + "/text2audio").toUtf8(), form,
                       "application/x-www-form-urlencoded", HttpLimits{5, 3, 2}, s.caFile);
        QFAIL("a trickling reply was taken");
    } catch (const HttpError &e) {
        QCOMPARE(e.kind(), FailureKind::ServiceTimeout);
    }
    QVERIFY2(timer.elapsed() >= 2900 && timer.elapsed() < 8000,
             qPrintable(QString::number(timer.elapsed())));
}

void SpeechClientsTest::cancelAbortsARequestInFlight() {
    CancelFlag cancel;
    std::thread stopper([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel.cancel();
    });
    QElapsedTimer timer;
    timer.start();
    try {
        (void)requestJdAudio(service_->settings(), "慢#fault:delay:20000#", "1.0", "0", &cancel);
        QFAIL("the request was not cancelled");
    } catch (const JobFailure &e) {
        QCOMPARE(e.kind(), FailureKind::Cancelled);
    }
    stopper.join();
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
}

void SpeechClientsTest::jdWorkerEndsAtBrokenReply_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<FailureKind>("kind");
    QTest::addColumn<int>("attempts"); // sent for the broken chunk
    QTest::newRow("non-JSON reply") << "nonjson" << FailureKind::ServiceError << 1;
    QTest::newRow("no audio") << "noaudio" << FailureKind::NoAudio << 1;
    QTest::newRow("bad Base64") << "badbase64" << FailureKind::NoAudio << 1;
    QTest::newRow("empty body") << "empty" << FailureKind::ServiceError << 1;
    // The network's fault: sent again, six times in all.
    QTest::newRow("connection dropped") << "drop" << FailureKind::ServiceDropped << 6;
    QTest::newRow("error reply") << "error" << FailureKind::ServiceError << 1;
}

void SpeechClientsTest::jdWorkerEndsAtBrokenReply() {
    QFETCH(QString, fault);
    QFETCH(FailureKind, kind);
    QFETCH(int, attempts);
    JobHarness harness(service_->settings());
    ChunkFailures failures;
    SynthContext ctx = synthContext(harness);
    ctx.failures = &failures;
    const QStringList chunks{"第一段", "第二段#fault:" + fault + "#", "第三段"};
    QVERIFY_EXCEPTION_THROWN(
        productwav_thds(ctx, 0, 3, chunks, jdVoice("冬冬-男声"), work_->path()), JobFailure);
    QCOMPARE(filesIn(work_->path(), ".mp3"), QStringList{"1.1.mp3"});
    QVERIFY(failures.of(1));
    QCOMPARE(failures.of(1)->kind(), kind);
    QCOMPARE(harness.progressValues(), QList<int>{33});
    QCOMPARE(onPath(service_->requests(), "/jdai/tts").size(), 1 + attempts);
}

void SpeechClientsTest::untrustedCertificateIsRefused_data() {
    QTest::addColumn<QString>("caFile"); // "other": a CA of another authority
    QTest::newRow("CA of another authority") << "other";
    // Without the CA setting only the system store is trusted.
    QTest::newRow("no CA setting") << "";
    QTest::newRow("CA file missing") << "/nonexistent/ca.pem";
}

void SpeechClientsTest::untrustedCertificateIsRefused() {
    QFETCH(QString, caFile);
    QTemporaryDir otherPki;
    ServiceSettings settings = service_->settings();
    settings.caFile = caFile;
    if (caFile == "other") {
        QVERIFY(makeCa(otherPki.path()));
        settings.caFile = otherPki.filePath("ca.pem");
    }
    const std::function<void()> requests[] = {
        [&] { (void)requestJdAudio(settings, "你好", "1.0", "0"); },
        [&] { (void)fetchBaiduToken(settings); }};
    for (const auto &request : requests) {
        try {
            request();
            QFAIL("a service with an untrusted certificate was accepted");
        } catch (const JobFailure &e) {
            QCOMPARE(e.kind(), FailureKind::CertificateUntrusted);
        }
    }
    QVERIFY(service_->requests().isEmpty());
}

// Requests one after another share a connection; one that the service has
// closed meanwhile is replaced without a failure, and a request under other
// trust settings never rides on a connection verified under these.
void SpeechClientsTest::connectionsAreKeptAndRenewed() {
    SpeechdFixture service({"--keep-alive-seconds", "1"});
    QVERIFY(service.isRunning());
    const ServiceSettings settings = service.settings();
    (void)fetchBaiduToken(settings);
    (void)fetchBaiduToken(settings);
    QThread::msleep(1500); // past the service's idle limit: it closes the connection
    (void)fetchBaiduToken(settings);
    ServiceSettings systemStoreOnly = settings;
    systemStoreOnly.caFile.clear();
    try {
        (void)fetchBaiduToken(systemStoreOnly);
        QFAIL("a kept connection carried a request its trust settings refuse");
    } catch (const JobFailure &e) {
        QCOMPARE(e.kind(), FailureKind::CertificateUntrusted);
    }
    const QList<QJsonObject> requests = service.requests();
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests[1]["peerPort"], requests[0]["peerPort"]);
    QVERIFY(requests[2]["peerPort"] != requests[0]["peerPort"]);
}

void SpeechClientsTest::runBoundsAndEmptyRun() {
    JobHarness harness(service_->settings());
    QStringList chunks;
    for (int i = 0; i < 15; ++i)
        chunks << QString("第%1段").arg(i + 1);
    const SynthContext ctx = synthContext(harness);
    productwav_thds(ctx, 14, 16, chunks, jdVoice("静静-女声"), work_->path());
    productwav_thds(ctx, 16, 18, chunks, jdVoice("静静-女声"), work_->path());
    QCOMPARE(filesIn(work_->path(), ".mp3"), QStringList{"15.1.mp3"});
    QCOMPARE(onPath(service_->requests(), "/jdai/tts").size(), 1);
    QCOMPARE(harness.progressValues().size(), 1);
}

void SpeechClientsTest::segmentWorkerUsesEachRowsService() {
    JobHarness harness(service_->settings());
    productwav_sp_thds(
        synthContext(harness), 0, 2, {"百度", "京东"},
        {resolveVoice("磊磊-男声", "快速-3级", "低"), resolveVoice("静静-女声", "慢速-1级", "高")},
        work_->path());
    QCOMPARE(filesIn(work_->path(), ".mp3"), (QStringList{"1.1.mp3", "2.1.mp3"}));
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

// The connections kept for the next request belong to this process: a child
// started by any means (ffprobe, the desktop's opener) gets none of them.
void SpeechClientsTest::keptConnectionsStayOutOfChildren() {
    (void)requestJdAudio(service_->settings(), "保持连接。", "1.0", "0");
    QProcess list;
    list.start("ls", {"-l", "/proc/self/fd"});
    QVERIFY(list.waitForFinished());
    const QString fds = QString::fromUtf8(list.readAllStandardOutput());
    QVERIFY2(!fds.contains("socket:"), qPrintable(fds));
}

// The local service's log shows what was sent, but never a service key, and
// only its owner may read it.
void SpeechClientsTest::serviceLogMasksTheKeys() {
    (void)requestJdAudio(service_->settings(), "京东。", "1.0", "0");
    QVERIFY(!getbdmp3_api_1(service_->settings(), work_->path("1.mp3"), "百度。", "0", 5, 5));
    (void)fetchBaiduToken(service_->settings());
    const QString log = readText(service_->logFile());
    QVERIFY(log.contains("client_secret"));
    QVERIFY(log.contains("appkey"));
    const ServiceSettings s = service_->settings();
    for (const QString &key : {s.jdAppKey, s.jdSecretKey, s.baiduApiKey, s.baiduSecretKey})
        QVERIFY2(!log.contains(key), "a key stands in the service's log");
    QCOMPARE(QFile::permissions(service_->logFile()) &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
}

QTEST_GUILESS_MAIN(SpeechClientsTest)
void SpeechClientsTest::connectionTestSaysWhetherTheKeysWork_data() {
    QTest::addColumn<Provider>("provider");
    QTest::addColumn<QString>("change"); // setting=value
    QTest::addColumn<QString>("kind");   // empty: the keys work
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("JD") << Provider::Jd << ""
                        << "" << QStringList{"/jdai/tts"};
    QTest::newRow("JD, a wrong secret key") << Provider::Jd << "jd_secret_key=" + QString(32, 'e')
                                            << "KeyRejected" << QStringList{"/jdai/tts"};
    QTest::newRow("Baidu") << Provider::Baidu << ""
                           << "" << QStringList{"/oauth/2.0/token", "/text2audio"};
    QTest::newRow("Baidu, a wrong API key")
        << Provider::Baidu << "baidu_api_key=" + QString(24, 'x') << "KeyRejected"
        << QStringList{"/oauth/2.0/token"};
    QTest::newRow("Baidu, a synthesis address elsewhere")
        << Provider::Baidu << "baidu_tts_endpoint=https://127.0.0.1:1"
        << "ServiceUnreachable" << QStringList{"/oauth/2.0/token"};
    QTest::newRow("JD, no address") << Provider::Jd << "jd_tts_endpoint="
                                    << "SettingMissing" << QStringList{};
    QTest::newRow("Baidu, an address without https")
        << Provider::Baidu << "baidu_token_endpoint=127.0.0.1"
        << "SettingInvalid" << QStringList{};
}

// 测试连接's request: one small real request (Baidu: its token first),
// never one to an address that is none, and a verdict the user can act on.
void SpeechClientsTest::connectionTestSaysWhetherTheKeysWork() {
    QFETCH(Provider, provider);
    QFETCH(QString, change);
    QFETCH(QString, kind);
    QFETCH(QStringList, sent);
    ServiceSettings settings = service_->settings();
    const QString key = change.section('=', 0, 0);
    const QString value = change.section('=', 1);
    const QMap<QString, QString *> fields{{"jd_secret_key", &settings.jdSecretKey},
                                          {"jd_tts_endpoint", &settings.jdTtsEndpoint},
                                          {"baidu_api_key", &settings.baiduApiKey},
                                          {"baidu_token_endpoint", &settings.baiduTokenEndpoint},
                                          {"baidu_tts_endpoint", &settings.baiduTtsEndpoint}};
    if (!key.isEmpty())
        *fields.value(key) = value;
    // A token kept from an earlier test would spare the token request.
    forgetBaiduToken(settings);
    CancelFlag cancel;
    const std::optional<JobFailure> failure = testConnection(settings, provider, &cancel);
    const QMap<FailureKind, QString> names{{FailureKind::KeyRejected, "KeyRejected"},
                                           {FailureKind::ServiceUnreachable, "ServiceUnreachable"},
                                           {FailureKind::SettingMissing, "SettingMissing"},
                                           {FailureKind::SettingInvalid, "SettingInvalid"}};
    QCOMPARE(failure ? names.value(failure->kind(), "other") : QString(), kind);
    QStringList paths;
    for (const QJsonObject &request : service_->requests())
        paths << request.value("path").toString();
    QCOMPARE(paths, sent);
}

// A user without the source tree: --setup makes the certificates, keys and
// the program's settings, --dir serves with them, and the settings it wrote
// reach both services through the program's own clients.
void SpeechClientsTest::setUpServiceServesTheSettingsItWrote() {
    const QString dir = work_->path("本机服务");
    QProcess setup;
    setup.start(QStringLiteral(TALVORIN_SPEECHD), {"--setup", dir});
    QVERIFY(setup.waitForFinished(30000));
    QCOMPARE(setup.exitCode(), 0);
    QVERIFY(setup.readAllStandardOutput().contains("--dir " + dir.toUtf8()));
    for (const char *file : {"ca.pem", "server.pem", "server.key", "talvorin.ini"})
        QCOMPARE(QFile::permissions(dir + "/" + file) &
                     ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
                 QFileDevice::Permissions());
    const QByteArray settingsBefore = readText(dir + "/talvorin.ini").toUtf8();
    const QByteArray keyBefore = readText(dir + "/server.key").toUtf8();
    QVERIFY(!settingsBefore.contains("jd_app_key=\n"));
    // Set up already: kept as it is.
    QCOMPARE(QProcess::execute(QStringLiteral(TALVORIN_SPEECHD), {"--setup", dir}), 0);
    QCOMPARE(readText(dir + "/talvorin.ini").toUtf8(), settingsBefore);
    QCOMPARE(readText(dir + "/server.key").toUtf8(), keyBefore);

    QProcess service;
    service.start(QStringLiteral(TALVORIN_SPEECHD), {"--dir", dir});
    QByteArray said;
    while (!said.contains('\n') && service.waitForReadyRead(10000))
        said += service.readAllStandardOutput();
    const AppSettings settings = [&] {
        const ScopedEnv config("TALVORIN_CONFIG", (dir + "/talvorin.ini").toLocal8Bit());
        return loadSettings();
    }();
    QVERIFY2(
        said.contains("listening on " + settings.services.jdTtsEndpoint.section("//", 1).toUtf8()),
        said.constData());
    QVERIFY2(settings.missing.isEmpty(), qPrintable(settings.missing.join(",")));
    CancelFlag cancel;
    for (Provider provider : {Provider::Jd, Provider::Baidu}) {
        const std::optional<JobFailure> failure =
            testConnection(settings.services, provider, &cancel);
        QVERIFY2(!failure, failure ? failure->what() : "");
    }
    service.terminate();
    QVERIFY(service.waitForFinished(5000));
}

#include "tst_speechclients.moc"

// The local service speaks several requests at once, each in a speaker
// process of its own, as the real services answer an account's requests at
// once; each reply is still its own text's speech, and no speaker outlives
// its request (its parent retires it once the service has its answer).
void SpeechClientsTest::serviceSpeaksRequestsAtOnce() {
    QStringList texts;
    for (int k = 0; k < 6; ++k)
        texts << QString("第%1段。").arg(k + 1) +
                     QString("今天的天气很好，我们一起去公园散步。").repeated(8);
    std::vector<std::future<QByteArray>> replies;
    for (const QString &text : texts)
        replies.push_back(std::async(std::launch::async, [this, text] {
            return requestJdAudio(service_->settings(), text, "1.0", "0");
        }));
    int most = 0;
    const auto answered = [&replies] {
        return std::all_of(replies.begin(), replies.end(), [](const std::future<QByteArray> &r) {
            return r.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        });
    };
    while (!answered()) {
        most = std::max(most, int(speakersOf(service_->pid()).size()));
        QThread::msleep(10);
    }
    for (auto &reply : replies)
        QVERIFY(!reply.get().isEmpty());
    QStringList spoken;
    for (const QJsonObject &speech : service_->speeches()) {
        QVERIFY(speech["audioSeconds"].toDouble() > 5);
        QVERIFY(!speech["words"].toArray().isEmpty());
        spoken << speech["text"].toString();
    }
    spoken.sort();
    QCOMPARE(spoken, texts);
    QVERIFY2(most >= 2, "the requests were spoken one after another");
    QTRY_VERIFY_WITH_TIMEOUT(speakersOf(service_->pid()).isEmpty(), 5000);
}

// A text sounds the same whatever the service spoke before it: a service
// that has spoken another text first and a fresh one give the same speech,
// word for word.
void SpeechClientsTest::textSoundsTheSameAfterOthers() {
    const QString text = "今天的天气很好，我们一起去公园散步。";
    QVERIFY(
        !requestJdAudio(service_->settings(), QString("先说一段别的话。").repeated(6), "1.0", "0")
             .isEmpty());
    QVERIFY(!requestJdAudio(service_->settings(), text, "1.0", "0").isEmpty());
    SpeechdFixture fresh;
    QVERIFY(fresh.isRunning());
    QVERIFY(!requestJdAudio(fresh.settings(), text, "1.0", "0").isEmpty());
    const QJsonObject after = service_->speeches().last();
    const QJsonObject alone = fresh.speeches().last();
    QCOMPARE(after["text"].toString(), text);
    QCOMPARE(after["audioSeconds"].toDouble(), alone["audioSeconds"].toDouble());
    QCOMPARE(after["words"].toArray(), alone["words"].toArray());
}

// A speaker that hangs (not one that ends) holds neither its request nor its
// place for ever: past its bound it is killed, its request fails as a busy
// service's, to be sent again, and the service goes on speaking. More hung
// requests than speakers show that the places come back.
void SpeechClientsTest::hungSpeakersAreReplaced() {
    SpeechdFixture service({"--speakers", "2", "--speaker-timeout-ms", "1000"});
    QVERIFY(service.isRunning());
    std::vector<std::future<std::optional<JobFailure>>> hung;
    for (int k = 0; k < 3; ++k)
        hung.push_back(std::async(std::launch::async, [&service, k] {
            try {
                (void)requestJdAudio(service.settings(),
                                     QString("第%1个说话的人卡住了。#fault:hang#").arg(k + 1),
                                     "1.0", "0", nullptr, 10);
            } catch (const JobFailure &e) {
                return std::optional<JobFailure>(e);
            }
            return std::optional<JobFailure>();
        }));
    for (auto &reply : hung) {
        const std::optional<JobFailure> failure = reply.get();
        QVERIFY2(failure && failure->serviceCode() == "10503" && classify(*failure).transient,
                 failure ? failure->what() : "a hung request was answered");
    }
    QVERIFY(
        !requestJdAudio(service.settings(), "卡住的都已换掉。", "1.0", "0", nullptr, 10).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(speakersOf(service.pid()).isEmpty(), 5000);
}
