// Golden tables for what goes out to the two speech services, and the
// progress arithmetic of the synthesis workers.
#include "app/windowtext.h"
#include "core/progresschannel.h"
#include "jobs/synthesis.h"
#include "support/jobharness.h"
#include "tts/baidurequest.h"
#include "tts/jdrequest.h"
#include "tts/voicecatalog.h"

#include <QRegularExpression>
#include <QtTest>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::app;
using namespace talvorin::testsupport;

// Compares the text built for the two speech services, character for character, with expected
// strings, then checks the numbers and messages a user sees while speech is made. A slot ending in
// _data fills a table, and Qt Test runs the slot of the same name once for each row. The requests
// are built from made-up settings, with the time and the request id passed in where they matter,
// so the results repeat exactly. The later tests drive the progress channel, the synthesis
// callbacks and the long-save notice directly, and record what each reports.
class SpeechRequestsTest : public QObject {
    Q_OBJECT
private slots:
    void propertyAndItsWireForm();
    void addressHasTenPairsInOrder();
    void getsignIsLowerHexMd5_data();
    void getsignIsLowerHexMd5();
    void uuidIsVersionOne();
    void baiduFormsInFieldOrder();
    void voiceCatalogue_data();
    void voiceCatalogue();
    void speedAndPitchTables_data();
    void speedAndPitchTables();
    void progressSteps_data();
    void progressSteps();
    void manyChunksTellTheShareAnswered_data();
    void manyChunksTellTheShareAnswered();
    void longSaveIsToldBeforeItStarts_data();
    void longSaveIsToldBeforeItStarts();
};

// The property is compared as one string, so key order and number form count too. The speed
// arrives as the text "1.0" and must stand unquoted with its decimal, while the volume stays a
// quoted string.
void SpeechRequestsTest::propertyAndItsWireForm() {
    const QString property = jdProperty(jdSpeedValue("正常-2级"), lookupVoice("静静-女声").speaker);
    QCOMPARE(property, QString("{\"platform\":\"Windows\",\"version\":\"0.0.0.1\",\"parameters\":"
                               "{\"aue\":3,\"vol\":\"10.0\",\"sr\":24000,\"sp\":1.0,\"tim\":0,"
                               "\"tte\":1}}"));
    // Braces and quotes are escaped, but colons and commas must stay as they are.
    QCOMPARE(encodeForWire(property),
             QByteArray("%7B%22platform%22:%22Windows%22,%22version%22:%220.0.0.1%22,%22parameters%"
                        "22:%7B%22aue%22:3,%22vol%22:%2210.0%22,%22sr%22:24000,%22sp%22:1.0,%22tim%"
                        "22:0,%22tte%22:1%7D%7D"));
    // Non-ASCII and blanks would be encoded as UTF-8 with upper-case digits.
    QCOMPARE(encodeForWire("a b语"), QByteArray("a%20b%E8%AF%AD"));
}

// The stamp is passed in rather than made inside, which lets the whole address be known
// beforehand, signature included. The signature is the one the "hex key" row of the getsign table
// expects, since secret and timestamp are the same.
void SpeechRequestsTest::addressHasTenPairsInOrder() {
    ServiceSettings s;
    s.jdTtsEndpoint = "https://jd.example";
    s.jdAppKey = "0123456789abcdef0123456789abcdef";
    s.jdSecretKey = "0123456789abcdef0123456789abcdef";
    const JdStamp stamp{1700000000000, "6f1d2c3e-9a1b-11ee-8c90-0242ac120002"};
    const QString address = makeparam(s, "0.5", "3", stamp);
    QVERIFY(address.startsWith("https://jd.example/jdai/tts?"));
    // Splitting at each ampersand is sound because the property holds none. The property is
    // expected here just as jdProperty returns it, so the address is still unescaped at this
    // point.
    const QStringList pairs = address.mid(address.indexOf('?') + 1).split('&');
    const QStringList expected{
        "Service-Type=synthesis",
        "Request-Id=6f1d2c3e-9a1b-11ee-8c90-0242ac120002",
        "Sequence-Id=-1",
        "Protocol=1",
        "Net-State=2",
        "Applicator=1",
        "Property=" + jdProperty("0.5", "3"),
        "appkey=0123456789abcdef0123456789abcdef",
        "timestamp=1700000000000",
        "sign=e83b22226e37f79fe90c29707054e497",
    };
    QCOMPARE(pairs, expected);
}

void SpeechRequestsTest::getsignIsLowerHexMd5_data() {
    QTest::addColumn<QString>("secret");
    QTest::addColumn<qint64>("timestamp");
    QTest::addColumn<QString>("sign");
    QTest::newRow("hex key") << "0123456789abcdef0123456789abcdef" << qint64(1700000000000)
                             << "e83b22226e37f79fe90c29707054e497";
    QTest::newRow("empty key") << "" << qint64(1) << "c4ca4238a0b923820dcc509a6f75849b";
    // A key outside ASCII pins the bytes that are hashed: turning it into any other encoding would
    // give another digest.
    QTest::newRow("UTF-8 key") << "密钥" << qint64(1) << "26c14c05e55ceac3a37fad3771dd6387";
}

void SpeechRequestsTest::getsignIsLowerHexMd5() {
    QFETCH(QString, secret);
    QFETCH(qint64, timestamp);
    QFETCH(QString, sign);
    QCOMPARE(getsign(secret, timestamp), sign);
}

void SpeechRequestsTest::uuidIsVersionOne() {
    // The third group must begin with 1, the version, and the fourth with 8, 9, a or b, the
    // variant bits. Upper-case digits fail the match.
    const QRegularExpression form(
        "^[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    const QString a = uuidV1();
    // Made straight after the first, so a version 1 id must differ even when the clock has hardly
    // moved.
    const QString b = uuidV1();
    QVERIFY2(form.match(a).hasMatch(), qPrintable(a));
    QVERIFY(a != b);
}

void SpeechRequestsTest::baiduFormsInFieldOrder() {
    ServiceSettings s;
    s.baiduApiKey = "AbCdEfGhIjKlMnOpQrStUvWx";
    s.baiduSecretKey = "0123456789abcdefABCDEFGHIJKLMNOP";
    QCOMPARE(formEncode(baiduTokenFields(s)),
             QByteArray("grant_type=client_credentials&client_id=AbCdEfGhIjKlMnOpQrStUvWx&"
                        "client_secret=0123456789abcdefABCDEFGHIJKLMNOP"));
    // The form rules differ from those of encodeForWire: a blank becomes a plus sign here, not
    // %20. The timestamp goes out as cuid, and the last three arguments 8, 1 and "106" land in
    // spd, pit and per.
    QCOMPARE(formEncode(baiduTtsFields("你好 a~b\n", "24.x/y", 1700000000000, 8, 1, "106")),
             QByteArray("tex=%E4%BD%A0%E5%A5%BD+a%7Eb%0A&tok=24.x%2Fy&cuid=1700000000000&ctp=1&"
                        "lan=zh&aue=3&vol=5&spd=8&pit=1&per=106"));
}

void SpeechRequestsTest::voiceCatalogue_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("speaker");
    QTest::newRow("1") << 0 << "静静-女声"
                       << "jd"
                       << "0";
    QTest::newRow("2") << 1 << "冬冬-男声"
                       << "jd"
                       << "1";
    QTest::newRow("3") << 2 << "薰薰-女声"
                       << "jd"
                       << "3";
    // Speaker "0" also belongs to the first voice, so a speaker code means nothing without its
    // provider.
    QTest::newRow("4") << 3 << "萱萱-女声"
                       << "bd"
                       << "0";
    QTest::newRow("5") << 4 << "磊磊-男声"
                       << "bd"
                       << "106";
    QTest::newRow("6") << 5 << "轩轩-男童"
                       << "bd"
                       << "110";
    QTest::newRow("7") << 6 << "萌萌-女童"
                       << "bd"
                       << "103";
}

void SpeechRequestsTest::voiceCatalogue() {
    QFETCH(int, position);
    QFETCH(QString, label);
    QFETCH(QString, provider);
    QFETCH(QString, speaker);
    const VoiceEntry entry = lookupVoice(label);
    QCOMPARE(entry.voiceLabel, label);
    QCOMPARE(entry.provider == Provider::Jd ? QString("jd") : QString("bd"), provider);
    QCOMPARE(entry.speaker, speaker);
    // Pins the order of the labels as well as their content: a voice moved within the list fails
    // here even if its lookup still works.
    QCOMPARE(voiceLabels().at(position), label);
}

// Speed and pitch are independent; a row pairs one of each only to walk both tables at once. The
// service values are not evenly spaced (1, 5, 8), so they have to be looked up, not calculated.
void SpeechRequestsTest::speedAndPitchTables_data() {
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("jd");
    QTest::addColumn<int>("baidu");
    QTest::addColumn<QString>("pitch");
    QTest::addColumn<int>("pit");
    QTest::newRow("first") << "正常-2级"
                           << "1.0" << 5 << "正常" << 5;
    QTest::newRow("second") << "快速-3级"
                            << "2.0" << 8 << "低" << 1;
    QTest::newRow("third") << "慢速-1级"
                           << "0.5" << 1 << "高" << 8;
}

void SpeechRequestsTest::speedAndPitchTables() {
    QFETCH(QString, speed);
    QFETCH(QString, jd);
    QFETCH(int, baidu);
    QFETCH(QString, pitch);
    QFETCH(int, pit);
    QCOMPARE(jdSpeedValue(speed), jd);
    QCOMPARE(baiduSpeedValue(speed), baidu);
    QCOMPARE(baiduPitchValue(pitch), pit);
    QVERIFY(speedLabels().contains(speed));
    QVERIFY(pitchLabels().contains(pitch));
    // An unknown label must throw, so that a mistyped voice is not quietly replaced by another.
    QVERIFY_EXCEPTION_THROWN(lookupVoice("不存在"), std::invalid_argument);
}

// The expected numbers fit the whole part of the running value plus the whole part of the step,
// not the rounded sum. With 6 chunks the step is about 6.67: the second report is 26 + 6 = 32
// though the value has reached 33.33, and the last is 53 + 6 = 59 though it has reached 60.
void SpeechRequestsTest::progressSteps_data() {
    QTest::addColumn<int>("chunks");
    QTest::addColumn<QList<int>>("emitted");
    QTest::newRow("1 chunk") << 1 << QList<int>{60};
    QTest::newRow("3 chunks") << 3 << QList<int>{33, 46, 59};
    QTest::newRow("6 chunks") << 6 << QList<int>{26, 32, 39, 45, 52, 59};
}

void SpeechRequestsTest::progressSteps() {
    QFETCH(int, chunks);
    QFETCH(QList<int>, emitted);
    QList<int> seen;
    ProgressChannel channel([&](int v) { seen << v; });
    // Setting the start reports nothing: the expected lists hold one number per chunk and no 20.
    channel.resetProc(20);
    for (int i = 0; i < chunks; ++i)
        channel.stepProgress(40 * (1.0 / chunks));
    QCOMPARE(seen, emitted);
    // The fractions missing from the reports must not be missing from the value itself. After all
    // steps it has to be within 0.1 of 60 and not above it, whatever the number of chunks.
    QVERIFY(channel.procValue() <= 60.0 && channel.procValue() > 59.9);
}

void SpeechRequestsTest::manyChunksTellTheShareAnswered_data() {
    QTest::addColumn<int>("chunks");
    QTest::addColumn<QStringList>("stages"); // as half the text, then a chunk, is answered
    QTest::newRow("40 chunks: chunks only")
        << 40 << QStringList{"正在合成语音 0/40 段", "正在合成语音 1/40 段"};
    QTest::newRow("41 chunks: the share too")
        << 41
        << QStringList{"正在合成语音 0/41 段（已完成 0%）",  "正在合成语音 0/41 段（已完成 10%）",
                       "正在合成语音 0/41 段（已完成 20%）", "正在合成语音 0/41 段（已完成 30%）",
                       "正在合成语音 0/41 段（已完成 40%）", "正在合成语音 0/41 段（已完成 50%）",
                       "正在合成语音 1/41 段（已完成 50%）"};
}

// A text of many chunks says, as requests are answered, how much of it is:
// the stage moves while the first chunks are still in flight.
void SpeechRequestsTest::manyChunksTellTheShareAnswered() {
    QFETCH(int, chunks);
    QFETCH(QStringList, stages);
    QStringList texts;
    // Eight characters, a full stop and a line break make ten per chunk. With 41 chunks the text
    // has 410, so one requestDone(41) below adds 10%.
    for (int k = 0; k < chunks; ++k)
        texts << QString(8, QChar(0x597D)) + "。\n";
    JobHarness harness{ServiceSettings{}};
    SynthRecords records(texts, 8);
    JobContext ctx = harness.context();
    ctx.services.clear(); // nothing is sent: no keys are needed
    const SynthContext synth = synthContext(ctx, {}, texts, &records, {});
    // Each request a tenth of the text (of ten characters a chunk).
    for (int request = 0; request < 5; ++request)
        if (synth.requestDone)
            synth.requestDone(chunks);
    // Only this moves the chunk count, from 0 to 1. The share stays at 50% because it follows
    // answered requests, and with 40 chunks the five requests before it leave no stage text at
    // all.
    synth.chunkDone();
    QCOMPARE(harness.stageTexts(), stages);
}

// The notices imply about 14,400 characters to an hour of speech and a tenth of that time to make
// it: 1,800,000 characters give 125 hours and 12.5 hours. By the same rates 144,000 characters
// come to one hour of synthesis, which still brings no notice.
void SpeechRequestsTest::longSaveIsToldBeforeItStarts_data() {
    QTest::addColumn<int>("characters"); // spoken, in one text or over two rows
    QTest::addColumn<bool>("segments");
    QTest::addColumn<QString>("notice");
    QTest::newRow("a chapter") << 20000 << false << "";
    QTest::newRow("just under an hour's synthesis") << 144000 << false << "";
    QTest::newRow("a book") << 1800000 << false
                            << "这段文字约能合成 125.0 小时的语音，预计合成需要约 12.5 小时";
    QTest::newRow("a long table") << 216000 << true
                                  << "这段文字约能合成 15.0 小时的语音，预计合成需要约 1.5 小时";
}

// Only speakable characters count: the punctuation and line breaks of a
// text take no time to say.
void SpeechRequestsTest::longSaveIsToldBeforeItStarts() {
    QFETCH(int, characters);
    QFETCH(bool, segments);
    QFETCH(QString, notice);
    const QString sentence = QString(9, QChar(0x597D)) + "。\n";
    // Each sentence has 9 spoken characters out of 11, and the division drops a remainder, so
    // 20,000 becomes 19,998. If the full stops and line breaks counted, the book would come to
    // about 152.8 hours instead of 125.
    const QString text = sentence.repeated(characters / 9);
    SaveRequest request;
    // The table's text splits evenly into 108,000 spoken characters a row. Either row alone is
    // below the 144,000 that bring no notice, so the expected one appears only if the rows are
    // added up.
    if (segments) {
        request.segments = true;
        request.rows = {SpeechRow{text.left(text.size() / 2), {}, 0},
                        SpeechRow{text.mid(text.size() / 2), {}, 0}};
    } else {
        request.text = text;
    }
    const std::optional<LongSynthesis> save = longSynthesis(request);
    // No value means there is nothing to tell, which the table writes as an empty notice.
    QCOMPARE(save ? windowText(*save) : QString(), notice);
}

QTEST_GUILESS_MAIN(SpeechRequestsTest)
#include "tst_speechrequests.moc"
