// Texts over a service's limit on one request, end to end: the local speech
// service refuses what the real ones refuse, and the saves still succeed.
// The long saves are spoken fast: what they prove lies in the requests, and
// fast speech halves the audio the service and the save make of them.
#include "jobs/savejob.h"
#include "media/lentime.h"
#include "support/jobharness.h"
#include "support/requestlog.h"
#include "support/servicetestcase.h"
#include "support/speechdfixture.h"
#include "tts/baidurequest.h"
#include "tts/jdrequest.h"
#include "tts/servicetext.h"

#include <QtTest>
#include <numeric>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::testsupport;

namespace {

// A paragraph of `length` characters with no line break.
QString paragraph(int length) {
    const QString sentence = "今天的天气很好，我们一起去公园散步吧。";
    QString text;
    while (text.size() < length)
        text += sentence;
    return text.left(length);
}

QStringList jdTexts(const SpeechdFixture &service) {
    QStringList texts;
    for (const QJsonObject &r : onPath(service.requests(), "/jdai/tts"))
        texts << r.value("body").toString();
    return texts;
}

QStringList baiduTexts(const SpeechdFixture &service) {
    QStringList texts;
    for (const QJsonObject &r : onPath(service.requests(), "/text2audio"))
        texts << formField(r, "tex");
    return texts;
}

// Every request the service got was within its limit.
bool withinLimits(const SpeechdFixture &service) {
    for (const QString &text : jdTexts(service)) {
        if (utf8Bytes(text) > kJdMaxTextBytes)
            return false;
    }
    for (const QString &text : baiduTexts(service)) {
        if (gbkBytes(text) > kBaiduMaxTextBytes)
            return false;
    }
    return true;
}

} // namespace

class ServiceLimitsTest : public ServiceTestCase {
    Q_OBJECT
private slots:
    void serviceRefusesOverLongTexts();
    void longParagraphSaves_data();
    void longParagraphSaves();
    void paragraphsOverJdsLimitSave();
    void baiduTextWithEmojiSaves();
    void longSegmentSaves();
};

// What the real services answer, in their own shapes.
void ServiceLimitsTest::serviceRefusesOverLongTexts() {
    try {
        (void)requestJdAudio(service_->settings(), paragraph(400), "1.0", "0");
        QFAIL("JD took 1,200 bytes");
    } catch (const JobFailure &e) {
        QCOMPARE(e.serviceCode(), QString("30204"));
    }
    const auto tooLong =
        getbdmp3_api_1(service_->settings(), work_->path("1.mp3"), paragraph(520), "0", 5, 5);
    QVERIFY(tooLong && tooLong->serviceCode() == "501");
    // Sent once: the service calls it a backend error, which is sent again.
    RequestHooks once;
    once.policy.attempts = 1;
    const auto emoji =
        getbdmp3_api_1(service_->settings(), work_->path("1.mp3"), "你好😀", "0", 5, 5, once);
    QVERIFY(emoji && emoji->serviceCode() == "503");
}

void ServiceLimitsTest::longParagraphSaves_data() {
    QTest::addColumn<QString>("voice");
    QTest::newRow("JD") << "冬冬-男声";
    QTest::newRow("Baidu") << "萱萱-女声";
}

// 2,000 characters and no line break: one chunk, sent as several requests
// within the limit, joined into one MP3 as long as its pieces together.
void ServiceLimitsTest::longParagraphSaves() {
    QFETCH(QString, voice);
    const QString text = paragraph(2000);
    JobHarness harness(service_->settings());
    harness.save({text, voice, "快速-3级", "正常", InputMode::SingleText, {}, "", "", {}});

    const QStringList sent = jdTexts(*service_) + baiduTexts(*service_);
    QVERIFY(sent.size() >= 4);
    QVERIFY(withinLimits(*service_));
    // Sent at once, the requests arrive in any order: each is a stretch of
    // the text, and together they are all of it.
    int sentLength = 0;
    for (const QString &piece : sent) {
        QVERIFY(text.contains(piece));
        sentLength += piece.size();
    }
    QCOMPARE(sentLength, text.size());
    QCOMPARE(harness.progressValues(), (QList<int>{0, 5, 10, 60, 90, 100}));
    const QStringList mp3s = filesIn(work_->path("语音"), ".mp3");
    QCOMPARE(mp3s.size(), 1);

    // The service logs how long each piece's speech plays.
    const QList<double> played = service_->audioSeconds();
    QCOMPARE(played.size(), sent.size());
    const double pieces = std::accumulate(played.begin(), played.end(), 0.0);
    const double joined = getLenTime(work_->path("语音/" + mp3s[0]));
    QVERIFY2(qAbs(joined - pieces) <= 0.050,
             qPrintable(QString("joined %1 s, pieces %2 s").arg(joined).arg(pieces)));
}

void ServiceLimitsTest::paragraphsOverJdsLimitSave() {
    QString text;
    for (int i = 0; i < 5; ++i)
        text += paragraph(380 + 10 * i) + "\n";
    JobHarness harness(service_->settings());
    harness.save({text, "静静-女声", "快速-3级", "正常", InputMode::SingleText, {}, "", "", {}});
    // A piece of speech a paragraph, each of several requests.
    QCOMPARE(filesIn(work_->path("cache"), ".frames").size(), 5);
    QVERIFY(jdTexts(*service_).size() > 5);
    QVERIFY(withinLimits(*service_));
    QCOMPARE(filesIn(work_->path("语音"), ".mp3").size(), 1);
    QCOMPARE(harness.progressValues().last(), 100);
}

// Baidu hears the text without what GBK cannot carry; the subtitles keep it.
void ServiceLimitsTest::baiduTextWithEmojiSaves() {
    JobHarness harness(service_->settings());
    harness.save({"今天很开心😀，明天见👋！",
                  "磊磊-男声",
                  "正常-2级",
                  "正常",
                  InputMode::SingleText,
                  {},
                  "",
                  "",
                  {}});
    QCOMPARE(baiduTexts(*service_), QStringList{"今天很开心，明天见！"});
    const QStringList asses = filesIn(work_->path("语音"), ".ass");
    QCOMPARE(asses.size(), 1);
    QVERIFY(readText(work_->path("语音/" + asses[0])).contains("今天很开心😀"));
}

void ServiceLimitsTest::longSegmentSaves() {
    JobHarness harness(service_->settings());
    harness.save({"",
                  "静静-女声",
                  "正常-2级",
                  "正常",
                  InputMode::Segments,
                  {{paragraph(600), "薰薰-女声", "快速-3级", "正常", "后不停顿"},
                   {paragraph(600), "轩轩-男童", "快速-3级", "正常", "后不停顿"}},
                  "",
                  "",
                  {}});
    QVERIFY(jdTexts(*service_).size() >= 2 && baiduTexts(*service_).size() >= 2);
    QVERIFY(withinLimits(*service_));
    QCOMPARE(filesIn(work_->path("cache2"), ".frames").size(), 2);
    QCOMPARE(filesIn(work_->path("语音"), ".mp3").size(), 1);
}

QTEST_GUILESS_MAIN(ServiceLimitsTest)
#include "tst_servicelimits.moc"
