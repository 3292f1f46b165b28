// Burnt-in subtitles laid out for the chosen frame: line breaking, cues too
// long for two lines, and the style written into the ASS.
#include "styledass.h"
#include "subtitlelayout.h"

#include <QtTest>

class SubtitleLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void breakLines_data();
    void breakLines();
    void longCueBecomesConsecutiveCues();
    void cuesReadFromFfmpegsAss();
    void styleFollowsTheFrame_data();
    void styleFollowsTheFrame();
};

void SubtitleLayoutTest::breakLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("maxEms");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("fits on one line") << "今天天气很好" << 10.0 << QStringList{"今天天气很好"};
    // A full stop that would open the second line stays with its sentence:
    // the break moves one character earlier.
    QTest::newRow("no lone full stop")
        << "一二三四五六七八九十。" << 10.0 << QStringList{"一二三四五六七八九", "十。"};
    QTest::newRow("closing quote and full stop stay behind")
        << "他说：“我们走吧。”然后走了" << 9.0 << QStringList{"他说：", "“我们走吧。”", "然后走了"};
    QTest::newRow("opening bracket never ends a line")
        << "一二三四五六七八《书名》" << 9.0 << QStringList{"一二三四五六七八", "《书名》"};
    QTest::newRow("break after punctuation") << "春天来了，河边的柳树发出了新芽" << 10.0
                                             << QStringList{"春天来了，", "河边的柳树发出了新芽"};
    QTest::newRow("Latin words are not cut")
        << "我们用 FFmpeg 和 libass 渲染字幕" << 8.0
        << QStringList{"我们用 FFmpeg", "和 libass 渲染", "字幕"};
    QTest::newRow("a word wider than a line stands alone")
        << "看Supercalifragilistic吧" << 6.0 << QStringList{"看", "Supercalifragilistic", "吧"};
}

void SubtitleLayoutTest::breakLines() {
    QFETCH(QString, text);
    QFETCH(double, maxEms);
    QFETCH(QStringList, lines);
    QCOMPARE(::breakLines(text, maxEms), lines);
    static const QString closing = "，。、；：？！…”’）》」』】";
    static const QString opening = "“‘（《「『【";
    for (const QString &line : lines) {
        QVERIFY2(!closing.contains(line.front()), qPrintable(line));
        QVERIFY2(!opening.contains(line.back()), qPrintable(line));
    }
}

void SubtitleLayoutTest::longCueBecomesConsecutiveCues() {
    // 60 characters at 10 per line: six lines, three screens of two lines,
    // the time shared by spoken characters (the punctuation weighs nothing).
    QString text;
    for (int i = 0; i < 6; ++i)
        text += i == 0 ? "一二三四五六七八九，" : "一二三四五六七八九十";
    const QList<ShownCue> shown = layOutCue(text, 10.0, 16.9, 10.0);
    QCOMPARE(shown.size(), 3);
    for (const ShownCue &cue : shown)
        QVERIFY(cue.lines.size() <= 2);
    QCOMPARE(shown.first().start, 10.0);
    QCOMPARE(shown.last().end, 16.9);
    QCOMPARE(shown[0].end, shown[1].start);
    // 19, 20 and 20 spoken characters of 59.
    QVERIFY(qAbs((shown[0].end - shown[0].start) - 6.9 * 19 / 59) < 1e-9);
    QVERIFY(qAbs((shown[1].end - shown[1].start) - 6.9 * 20 / 59) < 1e-9);
    QCOMPARE(spokenCharacters("“Hi 你好，2 个！”"), 6);
}

void SubtitleLayoutTest::cuesReadFromFfmpegsAss() {
    const QString ass =
        "[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
        "Effect, Text\n"
        "Dialogue: 0,0:00:00.00,0:00:01.20,Default,,0,0,0,,第一段文字很长很长很长\\N"
        "很长很长很长\r\n"
        "Dialogue: 0,0:01:02.50,1:00:03.05,Default,,0,0,0,,你好，世界, ok\n";
    const QList<AssCue> cues = readAssCues(ass);
    QCOMPARE(cues.size(), 2);
    QCOMPARE(cues[0].text, QString("第一段文字很长很长很长很长很长很长"));
    QCOMPARE(cues[0].end, 1.2);
    QCOMPARE(cues[1].start, 62.5);
    QCOMPARE(cues[1].end, 3603.05);
    QCOMPARE(cues[1].text, QString("你好，世界, ok"));
}

void SubtitleLayoutTest::styleFollowsTheFrame_data() {
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("styleLine");
    QTest::newRow("1920x1080 bottom")
        << QSize(1920, 1080) << int(SubtitlePosition::Bottom)
        << "Style: Default,Noto Sans CJK SC,59.4,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,"
           "0,0,100,100,0,0,1,3.6,0,2,96,96,65,1";
    QTest::newRow("1080x1920 top")
        << QSize(1080, 1920) << int(SubtitlePosition::Top)
        << "Style: Default,Noto Sans CJK SC,59.4,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,"
           "0,0,100,100,0,0,1,3.6,0,8,54,54,115,1";
}

void SubtitleLayoutTest::styleFollowsTheFrame() {
    QFETCH(QSize, frame);
    QFETCH(int, position);
    QFETCH(QString, styleLine);
    SubtitleStyle style;
    style.position = static_cast<SubtitlePosition>(position);
    const QString ass = styledAss({{0, 2, "你好"}}, frame, style);
    QVERIFY(ass.contains(QString("PlayResX: %1\n").arg(frame.width())));
    QVERIFY(ass.contains(QString("PlayResY: %1\n").arg(frame.height())));
    QVERIFY2(ass.contains(styleLine + "\n"), qPrintable(ass));
    QVERIFY(ass.contains("Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,你好\n"));
    QCOMPARE(parseRgb("#ffcc00")->green, 0xcc);
    QVERIFY(!parseRgb("white"));
}

QTEST_APPLESS_MAIN(SubtitleLayoutTest)
#include "tst_subtitlelayout.moc"
