// Against services that refuse as the real ones do: a rate limit, busy
// replies, final refusals; and the speech cache that makes a second save pay
// only for what changed.
#include "core/textrules.h"
#include "jobs/savejob.h"
#include "media/lentime.h"
#include "support/jobharness.h"
#include "support/mediameasure.h"
#include "support/requestlog.h"
#include "support/servicetestcase.h"
#include "support/subtitlecues.h"
#include "tts/servicepace.h"
#include "tts/speechcache.h"
#include "tts/synthworkers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>
#include <thread>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::testsupport;

namespace {

const QString kText = QStringLiteral("第一句话在这里。第二句话也不长！第三句问一问？第四句说完。"
                                     "第五句再说。第六句快结束了。第七句。最后一句。");

JobInputs inputsFor(const QString &text, const QString &voice = QStringLiteral("静静-女声")) {
    return {text, voice, "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}};
}

QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int synthesisRequests(const SpeechdFixture &service) {
    return onPath(service.requests(), "/jdai/tts").size() +
           onPath(service.requests(), "/text2audio").size();
}

} // namespace

class RealServicesTest : public ServiceTestCase {
    Q_OBJECT
private slots:
    void rateLimitedSaveMatchesAnUnlimitedOne_data();
    void rateLimitedSaveMatchesAnUnlimitedOne();
    void busySentenceIsSpokenOnItsThirdAttempt_data();
    void busySentenceIsSpokenOnItsThirdAttempt();
    void finalRefusalIsSentOnceAndEndsTheJob();
    void stopDuringABackoffWait();
    void secondSavePaysOnlyForWhatChanged();
    void reSaveJoinsTheKeptPieces();
};

void RealServicesTest::rateLimitedSaveMatchesAnUnlimitedOne_data() {
    QTest::addColumn<QString>("voice");
    QTest::newRow("JD: HTTP 429") << "静静-女声";
    QTest::newRow("Baidu: error_code 18") << "萱萱-女声";
}

// At three requests a second the save meets refusals, says it retries, slows
// down, and ends with the same cues and the same speech as without a limit.
void RealServicesTest::rateLimitedSaveMatchesAnUnlimitedOne() {
    QFETCH(QString, voice);
    SpeechdFixture limited({"--rate-limit", "3"});
    QVERIFY(limited.isRunning());
    JobHarness slow(limited.settings(), 1.0);
    // Three times the text: a service that answers at once takes far more
    // than three requests a second even with one in flight.
    const QString text = kText.repeated(3);
    const SaveResult throttled = slow.save(inputsFor(text, voice));
    const QStringList stages = slow.stageTexts();
    QVERIFY2(stages.join(' ').contains("服务繁忙，正在重试（第 2 次）…"),
             qPrintable(stages.join(" | ")));
    // Once the request is answered, the stage is told without the wait,
    // while the one chunk is still being spoken.
    const int lastRetry = stages.lastIndexOf(QRegularExpression(".*正在重试.*"));
    QVERIFY(lastRetry + 1 < stages.size());
    QCOMPARE(stages[lastRetry + 1], QString("正在合成语音 0/1 段"));
    QVERIFY(slow.paces.of(lookupVoice(voice).provider).allowed() < ServicePace::kMostInFlight);
    const QList<Cue> throttledCues = assCues(readText(throttled.subtitles));
    // Every request answered once, none lost or twice: the speech is as long
    // as what the service answered, and the two saves have the same cues.
    double answered = 0;
    for (double seconds : limited.audioSeconds())
        answered += seconds;
    QVERIFY2(qAbs(getLenTime(throttled.speech) - answered) < 0.05,
             qPrintable(QString::number(answered)));

    JobHarness free(service_->settings());
    const SaveResult unlimited = free.save(inputsFor(text, voice));
    const QList<Cue> cues = assCues(readText(unlimited.subtitles));
    QVERIFY(limited.audioSeconds().size() > 10);
    QCOMPARE(limited.audioSeconds().size(), service_->audioSeconds().size());

    QCOMPARE(throttledCues.size(), cues.size());
    for (int i = 0; i < cues.size(); ++i)
        QCOMPARE(throttledCues[i].text, cues[i].text);
}

void RealServicesTest::busySentenceIsSpokenOnItsThirdAttempt_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("told");
    QTest::newRow("busy") << "flaky:2"
                          << "服务繁忙，正在重试（第 2 次）…";
    QTest::newRow("connection dropped") << "flakydrop:2"
                                        << "连接服务失败，正在重试（第 2 次）…";
}

// Refused twice, the sentence is sent a third time and saved; meanwhile the
// status bar says why it waits.
void RealServicesTest::busySentenceIsSpokenOnItsThirdAttempt() {
    QFETCH(QString, fault);
    QFETCH(QString, told);
    JobHarness harness(service_->settings());
    const SaveResult saved =
        harness.save(inputsFor("第一句。第二句忙#fault:" + fault + "#。", "磊磊-男声"));
    QVERIFY(getLenTime(saved.speech) > 0.5);
    int busy = 0;
    for (const QJsonObject &request : onPath(service_->requests(), "/text2audio"))
        busy += formField(request, "tex").contains("第二句忙") ? 1 : 0;
    QCOMPARE(busy, 3);
    QVERIFY2(harness.stageTexts().join(' ').contains(told),
             qPrintable(harness.stageTexts().join(" | ")));
}

// A refusal that sending again cannot change is sent once, and the job sends
// nothing after it.
void RealServicesTest::finalRefusalIsSentOnceAndEndsTheJob() {
    JobHarness harness(service_->settings());
    QString text = "坏的#fault:error#。";
    for (int i = 0; i < 40; ++i)
        text += QString("第%1句。\n").arg(i);
    try {
        harness.save(inputsFor(text));
        QFAIL("the save succeeded");
    } catch (const JobFailure &e) {
        QCOMPARE(e.serviceCode(), QString("10011"));
    }
    const QList<QJsonObject> sent = onPath(service_->requests(), "/jdai/tts");
    int refused = 0;
    for (const QJsonObject &request : sent)
        refused += request.value("body").toString().contains("坏的") ? 1 : 0;
    QCOMPARE(refused, 1);
    QVERIFY2(sent.size() < 20, qPrintable(QString::number(sent.size())));
}

// 停止 during the wait before a busy service is asked again ends the job at
// once, not when the wait is over.
void RealServicesTest::stopDuringABackoffWait() {
    JobHarness harness(service_->settings(), 1.0);
    QElapsedTimer clock;
    harness.onStage = [&](const QString &stage) {
        if (stage.contains("正在重试（第 3 次）")) {
            clock.start();
            harness.cancel.cancel();
        }
    };
    FailureKind kind = FailureKind::MediaFailed;
    try {
        harness.save(inputsFor("一直很忙#fault:status:503#。"));
    } catch (const JobFailure &e) {
        kind = e.kind();
    }
    QCOMPARE(kind, FailureKind::Cancelled);
    QVERIFY(clock.isValid());
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

// The same text again sends nothing; an edited sentence sends one request
// and its chunk is joined anew (a join is kept beside the requests, for the
// same audio only); a damaged entry is asked for again; a refused request
// leaves no entry.
void RealServicesTest::secondSavePaysOnlyForWhatChanged() {
    SpeechCache cache(work_->path("speech_cache"), 100 * 1024 * 1024);
    JobHarness harness(service_->settings());
    harness.speechCache = &cache;
    const auto entries = [&] {
        return QDir(work_->path("speech_cache")).entryList({"*.mp3"}, QDir::Files);
    };
    const SaveResult first = harness.save(inputsFor(kText));
    QCOMPARE(synthesisRequests(*service_), 8);
    QCOMPARE(entries().size(), 8 + 1);
    const QList<Cue> cues = assCues(readText(first.subtitles));
    const double firstSeconds = getLenTime(first.speech);

    service_->clearLog();
    JobHarness cached(service_->settings());
    cached.speechCache = &cache;
    const SaveResult again = cached.save(inputsFor(kText));
    QCOMPARE(synthesisRequests(*service_), 0);
    // Nothing was sent, so nothing is spaced out.
    QVERIFY(!cached.sleeps().contains(kChunkPauseSeconds));
    QCOMPARE(entries().size(), 8 + 1);
    QCOMPARE(assCues(readText(again.subtitles)), cues);

    service_->clearLog();
    const QString longer = QStringLiteral("第三句改过了，这一回要说得长得多，还要再多说几个字？");
    QString edited = kText;
    edited.replace("第三句问一问？", longer);
    const SaveResult changed = harness.save(inputsFor(edited));
    const QList<QJsonObject> sent = onPath(service_->requests(), "/jdai/tts");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].value("body").toString(), longer);
    QCOMPARE(entries().size(), 8 + 1 + 2);
    // The saved speech holds the longer sentence: the earlier join was not taken.
    QVERIFY2(
        getLenTime(changed.speech) > firstSeconds + 1.5,
        qPrintable(QString("%1 s against %2 s").arg(getLenTime(changed.speech)).arg(firstSeconds)));

    service_->clearLog();
    for (const QString &name : entries())
        writeFile(work_->path("speech_cache/" + name), "damaged");
    harness.save(inputsFor(kText));
    QCOMPARE(synthesisRequests(*service_), 8);

    const QStringList before = entries();
    QVERIFY_EXCEPTION_THROWN(harness.save(inputsFor("坏的#fault:error#。")), JobFailure);
    QCOMPARE(entries(), before);
}

// Three paragraphs, three chunks, with the speech cache: saved again, the
// speech is the very same file, joined from the kept pieces without a request;
// a damaged request entry is asked again and the speech comes out the same;
// a line added after the last cut, a chunk more, sends its own request only.
void RealServicesTest::reSaveJoinsTheKeptPieces() {
    SpeechCache cache(work_->path("speech_cache"), 100 * 1024 * 1024);
    JobHarness harness(service_->settings());
    harness.speechCache = &cache;
    QStringList paragraphs;
    for (int p = 1; p <= 3; ++p) {
        QString paragraph;
        for (int i = 1; codePointCount(paragraph) < 320; ++i)
            paragraph += QString("第%1段第%2句话，说得平平常常。").arg(p).arg(i);
        paragraphs << paragraph;
    }
    const QString text = paragraphs.join('\n');
    const auto save = [&](const QString &saved) { return harness.save(inputsFor(saved)); };
    const SaveResult first = save(text);
    const int requests = synthesisRequests(*service_);
    QVERIFY(requests > 3);
    const QByteArray firstBytes = readBytes(first.speech);
    const double firstSeconds = getLenTime(first.speech);
    const QString firstSrt = readText(first.srt);

    service_->clearLog();
    const SaveResult again = save(text);
    QCOMPARE(synthesisRequests(*service_), 0);
    QVERIFY(readBytes(again.speech) == firstBytes);
    QCOMPARE(readText(again.srt), firstSrt);
    QVERIFY(decodersAgree(again.speech));

    // A request's entry cut short, as a full disk or a crash leaves it.
    QString damaged;
    for (const QString &name : QDir(work_->path("speech_cache")).entryList({"*.json"})) {
        if (readText(work_->path("speech_cache/" + name)).contains("\"request\""))
            damaged = work_->path("speech_cache/" + name.chopped(5) + ".mp3");
    }
    QVERIFY(QFile::resize(damaged, QFileInfo(damaged).size() * 2 / 5));
    service_->clearLog();
    const SaveResult repaired = save(text);
    QCOMPARE(synthesisRequests(*service_), 1);
    QVERIFY(harness.statusTexts().last().startsWith("已保存"));
    QCOMPARE(getLenTime(repaired.speech), firstSeconds);
    QCOMPARE(readText(repaired.srt), firstSrt);

    service_->clearLog();
    const SaveResult longer = save(text + "\n新加的最后一句话。");
    const QList<QJsonObject> sent = onPath(service_->requests(), "/jdai/tts");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].value("body").toString(), QString("新加的最后一句话。"));
    QVERIFY(decodersAgree(longer.speech));
}

QTEST_GUILESS_MAIN(RealServicesTest)
#include "tst_realservices.moc"
