// Cutting the text at punctuation, wrapping, time labels and the SRT files.
#include "jobharness.h"
#include "srtwriter.h"

#include <QtTest>

class SubtitlesTest : public QObject {
    Q_OBJECT
private slots:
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

private:
    std::unique_ptr<WorkDir> work_;
};

void SubtitlesTest::splitPieces_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("example") << "你好，世界。今天天气很好！"
                             << QStringList{"你好", "世界", "今天天气很好", ""};
    QTest::newRow("every single separator") << "a。b？c！d：e、f；g—h,i·j～k?l!m:n;o，p"
                                            << QStringList{"a", "b", "c", "d", "e", "f", "g", "h",
                                                           "i", "j", "k", "l", "m", "n", "o", "p"};
    QTest::newRow("pairs cut, lone ones stay") << "a──b─c……d…e" << QStringList{"a", "b─c", "d…e"};
    QTest::newRow("three ellipses cut once") << "a………b" << QStringList{"a", "…b"};
    QTest::newRow("empty pieces stay") << "，a，，b。" << QStringList{"", "a", "", "b", ""};
    QTest::newRow("line breaks and blanks stay") << "a。\nb c" << QStringList{"a", "\nb c"};
    QTest::newRow("no separator") << "没有标点" << QStringList{"没有标点"};
    QTest::newRow("empty text") << "" << QStringList{""};
}

void SubtitlesTest::splitPieces() {
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QCOMPARE(::splitPieces(text), pieces);
}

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

void SubtitlesTest::timeLabels_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("label");
    QTest::newRow("0.5") << 0.5 << "00:00:00,500";
    QTest::newRow("0.05") << 0.05 << "00:00:00,050";
    QTest::newRow("0.0") << 0.0 << "00:00:00,000";
    QTest::newRow("0.25") << 0.25 << "00:00:00,250";
    QTest::newRow("0.004") << 0.004 << "00:00:00,000";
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

void SubtitlesTest::textWithoutCharactersWritesNothing() {
    const QString srt = work_->path("c.srt");
    for (const QString &text : {QString(), QString("。，！")})
        QVERIFY_EXCEPTION_THROWN(productsrt1(5.0, text, srt), std::runtime_error);
    QVERIFY(!QFile::exists(srt));
}

void SubtitlesTest::noSeparatorGivesOneWrappedEntry() {
    const QString srt = work_->path("d.srt");
    QCOMPARE(productsrt1(0.0, QString("字").repeated(12), srt), QString("00:00:00"));
    QCOMPARE(readText(srt),
             "1\n00:00:00,000 --> 00:00:00,000\n" + QString("字").repeated(11) + "\n字\n\n");
}

QTEST_GUILESS_MAIN(SubtitlesTest)
#include "tst_subtitles.moc"
