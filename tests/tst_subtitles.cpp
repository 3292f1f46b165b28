// Cutting the text at punctuation, wrapping, time labels and the SRT files.
#include "media/speechclock.h"
#include "media/srtwriter.h"
#include "media/subtitlelayout.h"
#include "support/jobharness.h"

#include <QtTest>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::testsupport;

// Follows a text on its way to SRT files: cut into pieces at punctuation, wrapped, given time
// labels and written by productsrt1 or productsrt2; then timed by SpeechClock and laid out by
// keptSrt. The tests that write files share work_, a directory replaced before each test or data
// row, so none sees another's files. SpeechTimeline is declared as a metatype because the
// speechClock rows carry it as a column.
Q_DECLARE_METATYPE(talvorin::core::SpeechTimeline)

class SubtitlesTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before and cleanup after each test function, once per row for a table;
    // work_ owns the directory in between.
    void init() { work_.reset(new WorkDir); }
    void cleanup() { work_.reset(); }
    void splitPieces_data();
    void splitPieces();
    void finalcutWrapsEveryElevenCharacters_data();
    void finalcutWrapsEveryElevenCharacters();
    void timeLabels_data();
    void timeLabels();
    void singleTextExample();
    void segmentExample();
    void textWithoutCharactersWritesNothing();
    void noSeparatorGivesOneWrappedEntry();
    void speechClock_data();
    void speechClock();
    void keptSrtIsStrict_data();
    void keptSrtIsStrict();
    void keptSrtBreaksBetweenWords_data();
    void keptSrtBreaksBetweenWords();

private:
    std::unique_ptr<WorkDir> work_;
};

// A text with n cuts gives n + 1 pieces, empty ones included: 你好，世界。今天天气很好！ has three marks and
// gives four pieces. productsrt1 turns the empty last one into a cue of its own, as
// singleTextExample shows.
void SubtitlesTest::splitPieces_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("example") << "你好，世界。今天天气很好！"
                             << QStringList{"你好", "世界", "今天天气很好", ""};
    QTest::newRow("every single separator") << "a。b？c！d：e、f；g—h,i·j～k?l!m:n;o，p"
                                            << QStringList{"a", "b", "c", "d", "e", "f", "g", "h",
                                                           "i", "j", "k", "l", "m", "n", "o", "p"};
    // The ─ here is not the — of the row above: one — cuts, but ─ and … cut only in pairs.
    QTest::newRow("pairs cut, lone ones stay") << "a──b─c……d…e" << QStringList{"a", "b─c", "d…e"};
    QTest::newRow("three ellipses cut once") << "a………b" << QStringList{"a", "…b"};
    QTest::newRow("empty pieces stay") << "，a，，b。" << QStringList{"", "a", "", "b", ""};
    QTest::newRow("line breaks and blanks stay") << "a。\nb c" << QStringList{"a", "\nb c"};
    // A colon or comma between two digits doesn't cut. One digit is not enough: the comma in 人,12
    // and the colon in 12:a do cut.
    QTest::newRow("times and thousands stay whole")
        << "10:30开会，比分3:2。共1,000人,12:a"
        << QStringList{"10:30开会", "比分3:2", "共1,000人", "12", "a"};
    QTest::newRow("closing marks go with the separator")
        << "他说“明天见。”然后走了，《书》、「好吧？」"
        << QStringList{"他说“明天见", "然后走了", "《书》", "「好吧", ""};
    QTest::newRow("no separator") << "没有标点" << QStringList{"没有标点"};
    QTest::newRow("empty text") << "" << QStringList{""};
}

void SubtitlesTest::splitPieces() {
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QCOMPARE(::splitPieces(text), pieces);
}

// A break goes between lines only: 11 characters get none, 12 leave one character on the second
// line, 22 get a single break and no trailing one. The last row has 12 characters in 24 UTF-16
// units; cutting after 11 units would split the sixth.
void SubtitlesTest::finalcutWrapsEveryElevenCharacters_data() {
    QTest::addColumn<QString>("piece");
    QTest::addColumn<QString>("lines");
    QTest::newRow("11") << "一二三四五六七八九十一"
                        << "一二三四五六七八九十一";
    QTest::newRow("12") << "一二三四五六七八九十一二"
                        << "一二三四五六七八九十一\n二";
    QTest::newRow("22") << QString("字").repeated(22)
                        << QString("字").repeated(11) + "\n" + QString("字").repeated(11);
    QTest::newRow("17") << "第一段文字很长很长很长很长很长很长"
                        << "第一段文字很长很长很长\n很长很长很长";
    QTest::newRow("outside the BMP")
        << QString("😀").repeated(12) << QString("😀").repeated(11) + "\n😀";
}

void SubtitlesTest::finalcutWrapsEveryElevenCharacters() {
    QFETCH(QString, piece);
    QFETCH(QString, lines);
    QCOMPARE(finalcut(piece), lines);
}

// Labels carry three decimals but are rounded to hundredths, so the last digit is 0: 0.004 becomes
// ,000. The rounding has to carry into seconds, minutes and hours, as 3599.996 does when it
// becomes 01:00:00,000.
void SubtitlesTest::timeLabels_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("label");
    QTest::newRow("0.5") << 0.5 << "00:00:00,500";
    QTest::newRow("0.05") << 0.05 << "00:00:00,050";
    QTest::newRow("0.0") << 0.0 << "00:00:00,000";
    QTest::newRow("0.25") << 0.25 << "00:00:00,250";
    QTest::newRow("0.004") << 0.004 << "00:00:00,000";
    // 0.125 and 0.375 are exact in binary, true ties that go to the even hundredth, .12 and .38.
    // 2.675 is stored slightly below its written value, so it goes down to 2.67.
    QTest::newRow("0.125 tie to even") << 0.125 << "00:00:00,120";
    QTest::newRow("0.375 tie to even") << 0.375 << "00:00:00,380";
    QTest::newRow("2.675 lies below") << 2.675 << "00:00:02,670";
    QTest::newRow("3.35") << 3.35 << "00:00:03,350";
    QTest::newRow("0.996 carries") << 0.996 << "00:00:01,000";
    QTest::newRow("5.997 carries") << 5.997 << "00:00:06,000";
    QTest::newRow("3599.996 carries") << 3599.996 << "01:00:00,000";
    QTest::newRow("hours wrap") << 86400.2 << "00:00:00,200";
    QTest::newRow("minutes") << 65.5 << "00:01:05,500";
}

void SubtitlesTest::timeLabels() {
    QFETCH(double, seconds);
    QFETCH(QString, label);
    QCOMPARE(timeLabel(seconds), label);
}

// The pieces hold 2, 2, 6 and 0 characters, separators not counted, so each character gets 3.0 /
// 10 = 0.3 s and the cues end at 0.6, 1.2 and 3.0 s. The empty last piece stays as a zero-length
// cue. The return value is the total without decimals.
void SubtitlesTest::singleTextExample() {
    const QString srt = work_->path("a.srt");
    QCOMPARE(productsrt1(3.0, "你好，世界。今天天气很好！", srt), QString("00:00:03"));
    QCOMPARE(readText(srt), QString("1\n00:00:00,000 --> 00:00:00,600\n你好\n\n"
                                    "2\n00:00:00,600 --> 00:00:01,200\n世界\n\n"
                                    "3\n00:00:01,200 --> 00:00:03,000\n今天天气很好\n\n"
                                    "4\n00:00:03,000 --> 00:00:03,000\n\n\n"));
}

void SubtitlesTest::segmentExample() {
    const QString srt = work_->path("b.srt");
    QCOMPARE(productsrt2({"你好", " ", "世界"}, {2.3, 1.05, 0.996}, srt), QString("00:00:04"));
    QCOMPARE(readText(srt), QString("1\n00:00:00,000 --> 00:00:02,300\n你好\n\n"
                                    "2\n00:00:02,300 --> 00:00:03,350\n \n\n"
                                    "3\n00:00:03,350 --> 00:00:04,350\n世界\n\n"));
}

// With no characters there is nothing to share the 5 s by, so the call throws. The missing file
// shows that no output is left behind.
void SubtitlesTest::textWithoutCharactersWritesNothing() {
    const QString srt = work_->path("c.srt");
    for (const QString &text : {QString(), QString("。，！")})
        QVERIFY_EXCEPTION_THROWN(productsrt1(5.0, text, srt), std::runtime_error);
    QVERIFY(!QFile::exists(srt));
}

// A playing time of 0 is accepted, unlike a text without characters: the cue begins and ends at 0.
void SubtitlesTest::noSeparatorGivesOneWrappedEntry() {
    const QString srt = work_->path("d.srt");
    QCOMPARE(productsrt1(0.0, QString("字").repeated(12), srt), QString("00:00:00"));
    QCOMPARE(readText(srt),
             "1\n00:00:00,000 --> 00:00:00,000\n" + QString("字").repeated(11) + "\n字\n\n");
}

// A timeline entry gives a request's start in the text, its length, its seconds and, when a
// dictionary changed it, the characters sent up to each position. For AI很好。 that list is 0, 2, 4,
// 5, 6, 6: position 2 has 4 of 6 behind it, so 3.0 × 4 / 6 = 2.0 s.
void SubtitlesTest::speechClock_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<SpeechTimeline>("timeline");
    QTest::addColumn<double>("playingTime");
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("seconds");
    // With no timeline the whole text is one request of the playing time,
    // shared by letters and digits only.
    QTest::newRow("quotes and separators weigh nothing")
        << "“你好”，“世界”" << SpeechTimeline{} << 4.0 << 5 << 2.0;
    QTest::newRow("line breaks and spaces weigh nothing")
        << "你好\n\n  世界" << SpeechTimeline{} << 4.0 << 6 << 2.0;
    QTest::newRow("a Latin word weighs its letters")
        << "OK，你好" << SpeechTimeline{} << 4.0 << 3 << 2.0;
    QTest::newRow("digits weigh one each") << "2024年好" << SpeechTimeline{} << 6.0 << 5 << 5.0;
    QTest::newRow("nothing spoken shares by characters")
        << "……" << SpeechTimeline{} << 2.0 << 1 << 1.0;
    // Each request starts where the ones before it end.
    QTest::newRow("second request starts at the first one's length")
        << "甲乙。丙。" << SpeechTimeline{{0, 3, 1.0, {}}, {3, 2, 3.0, {}}} << 4.0 << 3 << 1.0;
    QTest::newRow("inside the second request")
        << "甲乙。丙丁。" << SpeechTimeline{{0, 3, 1.0, {}}, {3, 3, 3.0, {}}} << 4.0 << 4 << 2.5;
    // The requests add up to 2.0 s but the MP3 plays 4.0, so the times double and 0.5 becomes 1.0.
    QTest::newRow("stretched to the MP3's playing time")
        << "甲乙。丙。" << SpeechTimeline{{0, 3, 0.5, {}}, {3, 2, 1.5, {}}} << 4.0 << 3 << 1.0;
    QTest::newRow("text after the spoken part ends with the speech")
        << "甲乙。丙丁。" << SpeechTimeline{{0, 3, 2.0, {}}} << 2.0 << 4 << 2.0;
    // Requests that all measured nothing tell nothing: the whole text shares
    // the playing time, never every cue at 0.
    QTest::newRow("requests that measured nothing")
        << "甲乙。丙丁。" << SpeechTimeline{{0, 3, 0.0, {}}, {3, 3, 0.0, {}}} << 4.0 << 3 << 2.0;
    // "AI" read as 人工智能 weighs the four characters sent for it.
    QTest::newRow("a request the dictionary changed shares by what it sent")
        << "AI很好。" << SpeechTimeline{{0, 5, 3.0, {0, 2, 4, 5, 6, 6}}} << 3.0 << 2 << 2.0;
    QTest::newRow("a request left out takes no time")
        << "甲。——。乙。" << SpeechTimeline{{0, 2, 1.0, {}}, {5, 2, 1.0, {}}} << 2.0 << 4 << 1.0;
}

void SubtitlesTest::speechClock() {
    QFETCH(QString, text);
    QFETCH(SpeechTimeline, timeline);
    QFETCH(double, playingTime);
    QFETCH(int, position);
    QFETCH(double, seconds);
    const SpeechClock clock(text, timeline, playingTime);
    QVERIFY(qAbs(clock.at(position) - seconds) < 1e-9);
    QVERIFY(qAbs(clock.at(text.size()) - playingTime) < 1e-9);
}

void SubtitlesTest::keptSrtIsStrict_data() {
    QTest::addColumn<QStringList>("texts"); // one cue each, a second apiece
    QTest::addColumn<QString>("shown");     // every cue's lines run together
    QTest::newRow("a typed empty line")
        << QStringList{"第一句\n\n第二句", "第三句"} << "第一句第二句第三句";
    QTest::newRow("a line break at the eleventh character")
        << QStringList{QString("字").repeated(11) + "\n下一行"}
        << QString("字").repeated(11) + "下一行";
    QTest::newRow("empty and blank cues")
        << QStringList{"你好", "", " ", "\n", "世界"} << "你好世界";
    QTest::newRow("a Latin line break becomes a space")
        << QStringList{"Hello\nworld"} << "Hello world";
    // Words and punctuation stay whole: 出门散步 is not cut, ！ never starts a line.
    QTest::newRow("broken by the burn-in's rules")
        << QStringList{"今天天气很好我们一起出门散步吧！明天再见"}
        << "今天天气很好我们一起出门散步吧！明天再见";
    // A segment row of 40 characters: at most two lines a cue, the rest in the next cue.
    QTest::newRow("a long segment row")
        << QStringList{QString("很长的一段话").repeated(7)} << QString("很长的一段话").repeated(7);
}

// The SRT kept beside the ASS is what video editors import: a strict reader
// takes every cue (no blank line inside one, no empty or zero-length cue),
// lines are at most 16 characters wide with at most two a cue, and no text
// is lost.
void SubtitlesTest::keptSrtIsStrict() {
    QFETCH(QStringList, texts);
    QFETCH(QString, shown);
    QList<SrtCue> cues;
    for (int i = 0; i < texts.size(); ++i)
        cues << SrtCue{double(i), double(i + 1), texts[i]};
    // A zero-length cue as the cut makes one for a piece without speech.
    cues << SrtCue{double(texts.size()), double(texts.size()), "”"};
    // A blank line inside a cue would split it here, and the rest would fail the line count or the
    // number check below.
    const QStringList blocks = keptSrt(cues).split("\n\n", Qt::SkipEmptyParts);
    QString all;
    for (int n = 0; n < blocks.size(); ++n) {
        const QStringList lines = blocks[n].split('\n');
        QVERIFY2(lines.size() == 3 || lines.size() == 4, qPrintable(blocks[n]));
        QCOMPARE(lines[0], QString::number(n + 1));
        const QStringList times = lines[1].split(" --> ");
        QCOMPARE(times.size(), 2);
        // Comparing the labels as strings is enough, since their fixed width and leading zeros
        // make text order time order.
        QVERIFY2(times[0] < times[1], qPrintable(lines[1]));
        for (const QString &line : lines.mid(2)) {
            QVERIFY(!line.trimmed().isEmpty());
            QVERIFY2(breakLines(line, kKeptLineEms).size() == 1, qPrintable(line));
            QVERIFY2(!QString("！，。”").contains(line[0]), qPrintable(line));
            all += line;
        }
    }
    // Joined in order, the lines must give the whole text; a lost, repeated or swapped piece shows
    // here, and so would the ” of the added cue.
    QCOMPARE(all, shown);
}

// In the first row, 4.6 × 24 / 35 = 3.154 s, labelled 3,150, is both the end of one cue and the
// start of the next.
void SubtitlesTest::keptSrtBreaksBetweenWords_data() {
    QTest::addColumn<QString>("text"); // one piece, from 0 to 4.6 s
    QTest::addColumn<QString>("srt");
    // Counting characters showed …陆续出台 / 了一系列关于动力电池溯源管理的政 / 策措施;
    // the cues share 4.6 s as 24 and 11 spoken characters.
    QTest::newRow("three lines: two cues, timed by spoken characters")
        << "有关部门从二〇一八年开始陆续出台了一系列关于动力电池溯源管理的政策措施"
        << "1\n00:00:00,000 --> 00:00:03,150\n"
           "有关部门从二〇一八年开始\n陆续出台了一系列关于动力\n\n"
           "2\n00:00:03,150 --> 00:00:04,600\n电池溯源管理的政策措施\n\n";
    QTest::newRow("a decimal and a unit stay whole")
        << "总装机规模已经超过了2.5GWh并且仍在保持较快的增长势头"
        << "1\n00:00:00,000 --> 00:00:04,600\n"
           "总装机规模已经超过了2.5GWh\n并且仍在保持较快的增长势头\n\n";
}

// The kept SRT breaks lines and cues where words end: a cue split from a
// long piece starts at a word, and its time is the piece's shared by spoken
// characters.
void SubtitlesTest::keptSrtBreaksBetweenWords() {
    QFETCH(QString, text);
    QFETCH(QString, srt);
    QCOMPARE(keptSrt({SrtCue{0, 4.6, text}}), srt);
}

QTEST_GUILESS_MAIN(SubtitlesTest)
#include "tst_subtitles.moc"
