// Burnt-in subtitles laid out for the chosen frame: line breaking, cues too
// long for two lines, and the style written into the ASS.
#include "media/styledass.h"
#include "media/subtitlelayout.h"

#include <QtTest>

using namespace talvorin::core;
using namespace talvorin::media;

// Checks how a subtitle's text becomes lines, cues and finally ASS text for one frame. The
// table-driven tests come in pairs: a _data slot fills rows, and Qt Test runs the slot of the same
// name once per row, which fetches the columns by name. The breaking rows feed breakLines a text
// and a width in ems; the other tests go on to layOutCue, readAssCues and styledAss. The tests
// share no state, so their order doesn't matter.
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
    // Eleven characters over a width of 10: filling the upper line first would leave 。 alone
    // below, so the row expects 6 and 5.
    QTest::newRow("no lone full stop")
        << "一二三四五六七八九十。" << 10.0 << QStringList{"一二三四五六", "七八九十。"};
    QTest::newRow("closing quote and full stop stay behind")
        << "他说：“我们走吧。”然后走了" << 9.0 << QStringList{"他说：“我们", "走吧。”然后走了"};
    QTest::newRow("opening bracket never ends a line")
        << "一二三四五六七八《书名》" << 9.0 << QStringList{"一二三四五六", "七八《书名》"};
    // A mark a third of the way in leaves the upper line far too short.
    QTest::newRow("a dash pair stays whole")
        << "等一下——我来" << 5.0 << QStringList{"等一下", "——我来"};
    // The balance lies just after 《.
    QTest::newRow("a title opens its line")
        << "今天学习《红楼梦》这本书" << 8.0 << QStringList{"今天学习", "《红楼梦》这本书"};
    // Breaking at the comma would fit as 5 and 10 characters; 8 and 7 is expected because the
    // comma lies too far from the middle of 15.
    QTest::newRow("a far mark loses to the balance")
        << "春天来了，河边的柳树发出了新芽" << 10.0
        << QStringList{"春天来了，河边的", "柳树发出了新芽"};
    QTest::newRow("Latin words are not cut")
        << "我们用 FFmpeg 和 libass 渲染字幕" << 8.0
        << QStringList{"我们用 FFmpeg", "和 libass", "渲染字幕"};
    QTest::newRow("a word wider than a line stands alone")
        << "看Supercalifragilistic吧" << 6.0 << QStringList{"看", "Supercalifragilistic", "吧"};

    // Clauses of a news text at the SRT's 16 characters: counting characters
    // cut 人情 / 味, 守 / 住, 动 / 力 and 推高 / 了整个.
    QTest::newRow("变化 is never split at the balance")
        << "这座老城的街巷每天都在变化但人情味始终没有改变" << 16.0
        << QStringList{"这座老城的街巷每天都在", "变化但人情味始终没有改变"};
    QTest::newRow("two lines of similar length, not the fullest first")
        << "如何在变化中保留资源价值并同时守住环境安全的底线" << 16.0
        << QStringList{"如何在变化中保留资源价值", "并同时守住环境安全的底线"};
    // 35 characters need three lines of 16. Filling from the top would give 16, 16 and 3; the
    // expected cut gives 12, 12 and 11.
    QTest::newRow("three balanced lines")
        << "有关部门从二〇一八年开始陆续出台了一系列关于动力电池溯源管理的政策措施" << 16.0
        << QStringList{"有关部门从二〇一八年开始", "陆续出台了一系列关于动力",
                       "电池溯源管理的政策措施"};
    // The two points lie 2.5 and 3.5 ems either side of the balance: the
    // upper line takes the longer side.
    QTest::newRow("the upper line not much shorter")
        << "她最喜欢的剧作家是Shakespeare他的作品影响深远" << 16.0
        << QStringList{"她最喜欢的剧作家是Shakespeare", "他的作品影响深远"};
    // 而是 would end nearer the balance; the comma is near enough.
    QTest::newRow("a break after punctuation preferred")
        << "城市更新不是推倒重来，而是要让老街区重新焕发出活力" << 16.0
        << QStringList{"城市更新不是推倒重来，", "而是要让老街区重新焕发出活力"};
    // The middle of 24 falls between 推高 and 了, so the cut moves one character on, to 13 and 11.
    QTest::newRow("a particle stays with its word")
        << "这种情况在很大程度上推高了整个回收行业的运营成本" << 16.0
        << QStringList{"这种情况在很大程度上推高了", "整个回收行业的运营成本"};
    QTest::newRow("closing marks stay with the word they close")
        << "他说这个方案“已经讨论了整整三个月”。" << 16.0
        << QStringList{"他说这个方案“已经", "讨论了整整三个月”。"};

    // 一帆风顺 and 亚里士多德 are one word each to ICU.
    QTest::newRow("a word that fits a line is not cut")
        << "祝你一帆风顺" << 5.0 << QStringList{"祝你", "一帆风顺"};
    QTest::newRow("a word wider than a line is cut inside")
        << "一帆风顺" << 3.0 << QStringList{"一帆", "风顺"};
    // Five characters don't fit 4, so 亚里士多德 opens a new line, is cut after four, and its last
    // character shares the next line with 老师.
    QTest::newRow("a word too wide starts its own line")
        << "我的亚里士多德老师" << 4.0 << QStringList{"我的", "亚里士多", "德老师"};
    // Giving 一帆风顺 lines of its own would take three lines at this width; cut after its first
    // character, the text fills two lines of 3.
    QTest::newRow("only the word too wide is cut")
        << "祝你一帆风顺" << 3.0 << QStringList{"祝你一", "帆风顺"};

    // Counting characters cut 2. / 5GWh, 3. / 14159…, 10: / 30 and 1,400, / 000.
    QTest::newRow("a decimal stays whole")
        << "总装机规模已经超过了2.5GWh并且仍在保持较快的增长势头" << 16.0
        << QStringList{"总装机规模已经超过了2.5GWh", "并且仍在保持较快的增长势头"};
    QTest::newRow("a number wider than a line stands alone")
        << "圆周率约为3.14159265358979" << 6.0 << QStringList{"圆周率约为", "3.14159265358979"};
    QTest::newRow("a time stays whole")
        << "定在10:30开会" << 4.0 << QStringList{"定在", "10:30", "开会"};
    QTest::newRow("thousands stay whole")
        << "人口达到1,400,000人" << 5.0 << QStringList{"人口达到", "1,400,000", "人"};
    QTest::newRow("names and numbers among Chinese")
        << "新版iPhone 15 Pro在发布会上亮相" << 12.0
        << QStringList{"新版iPhone 15 Pro", "在发布会上亮相"};
    QTest::newRow("a hyphenated name and spaced numbers")
        << "GPT-4o 模型在 2024 年 5 月发布" << 12.0
        << QStringList{"GPT-4o 模型在", "2024 年 5 月发布"};
}

// The call needs its leading ::, as plain breakLines would name this slot, which takes no
// arguments. After the exact comparison the loop checks rules that hold for each row. A row must
// not expect an empty line: front() and back() need a character.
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
        // Only a Latin word may be wider than a line.
        const std::u32string chars = line.toStdU32String();
        double ems = 0;
        for (char32_t c : chars)
            ems += characterEms(c);
        // Numbers pass as well: 3.14159265358979 has neither a space nor a wide character, so it
        // may exceed its 6 ems.
        const bool latinWord =
            !line.contains(' ') && std::none_of(chars.begin(), chars.end(), isWideCharacter);
        QVERIFY2(ems <= maxEms + 1e-9 || latinWord, qPrintable(line));
    }
}

// A piece of three lines at 16 characters shows as two cues, the time shared
// by spoken characters (the comma weighs nothing).
void SubtitleLayoutTest::longCueBecomesConsecutiveCues() {
    // The 47 characters, comma included, fill lines of 16, 15 and 16, and the first two lines make
    // one cue. It gets 6.9 × 30 / 46 = 4.5 s, so the cues meet at 14.5 s.
    const QString text = "为了从根本上破解这一长期困扰行业发展的难题，"
                         "有关部门陆续出台了一系列关于电池溯源管理的政策措施";
    const QList<ShownCue> shown = layOutCue(text, 10.0, 16.9, 16.0);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].lines,
             (QStringList{"为了从根本上破解这一长期困扰行业", "发展的难题，有关部门陆续出台了"}));
    QCOMPARE(shown[1].lines, QStringList{"一系列关于电池溯源管理的政策措施"});
    QCOMPARE(shown.first().start, 10.0);
    QCOMPARE(shown.last().end, 16.9);
    QCOMPARE(shown[0].end, shown[1].start);
    // 30 and 16 spoken characters of 46.
    QVERIFY(qAbs((shown[0].end - shown[0].start) - 6.9 * 30 / 46) < 1e-9);
    QCOMPARE(spokenCharacters("“Hi 你好，2 个！”"), 6);
}

// The sample has a \N inside a text, joined here without a space, one line ended by CRLF and one
// by LF, and commas in the last field. Text is the tenth field, so only the first nine commas
// separate. 0:01:02.50 is 62.5 s and 1:00:03.05 is 3,603.05 s.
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

// This main creates no application object. The .moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(SubtitleLayoutTest)
#include "tst_subtitlelayout.moc"
