// The pronunciation dictionary: how its file is read, how it changes what is
// sent, and how the requests' positions and weights lead back to the text as
// written.
#include "core/pronunciations.h"
#include "tts/servicetext.h"

#include <QtTest>

using namespace talvorin::core;
using namespace talvorin::tts;

namespace {
// The file's "written=spoken" lines, separated by "|".
Pronunciations dictionary(QString entries) {
    return Pronunciations(parsePronunciations(entries.replace('|', '\n')).entries);
}
} // namespace

class PronunciationsTest : public QObject {
    Q_OBJECT
private slots:
    void replacement_data();
    void replacement();
    void fileLines();
    void unreadableFileIsNotAnEmptyOne();
    void controlCharactersSkipTheirLine_data();
    void controlCharactersSkipTheirLine();
    void requestsCarryTheSpokenForm_data();
    void requestsCarryTheSpokenForm();
    void limitsApplyToTheTextAsSent();
};

void PronunciationsTest::replacement_data() {
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("sent");
    QTest::newRow("no dictionary") << ""
                                   << "我在重庆。"
                                   << "我在重庆。";
    QTest::newRow("the longest match first") << "重=虫|重庆=崇庆"
                                             << "重庆很重。"
                                             << "崇庆很虫。";
    QTest::newRow("overlapping entries: the left one wins") << "银行=银杭|行长=航长"
                                                            << "银行长说"
                                                            << "银杭长说";
    QTest::newRow("never inside a replacement") << "重庆=崇庆|崇=宠"
                                                << "重庆"
                                                << "崇庆";
    QTest::newRow("at a sentence end") << "重庆=崇庆"
                                       << "我在重庆。去重庆！"
                                       << "我在崇庆。去崇庆！";
    QTest::newRow("Latin beside CJK") << "AI=人工智能"
                                      << "用AI做。"
                                      << "用人工智能做。";
    QTest::newRow("Latin only as a whole word") << "AI=人工智能"
                                                << "MAIL和AIGC，AI。"
                                                << "MAIL和AIGC，人工智能。";
    QTest::newRow("a shorter spoken form") << "哈哈哈=哈"
                                           << "哈哈哈，好。"
                                           << "哈，好。";
    QTest::newRow("CJK inside a longer run") << "乐队=月队"
                                             << "这支乐队很好"
                                             << "这支月队很好";
    QTest::newRow("the later entry for a form wins") << "行长=航长|行长=杭长"
                                                     << "行长"
                                                     << "杭长";
}

void PronunciationsTest::replacement() {
    QFETCH(QString, entries);
    QFETCH(QString, written);
    QFETCH(QString, sent);
    QCOMPARE(dictionary(entries).spokenForm(written).text(), sent);
}

void PronunciationsTest::fileLines() {
    const PronunciationFile file = parsePronunciations("# 注释\n"
                                                       "\n"
                                                       "重庆=崇庆\n"
                                                       "没有等号\n"
                                                       "=崇庆\n"
                                                       "重庆=\n"
                                                       "  AI = 人工智能  \r\n"
                                                       "x=y=z\n");
    QCOMPARE(file.entries,
             (QList<Pronunciation>{{"重庆", "崇庆"}, {"AI", "人工智能"}, {"x", "y=z"}}));
    QCOMPARE(file.malformedLines, (QList<int>{4, 5, 6}));

    // What the dialog writes reads back as it was.
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/pronunciations.txt");
    QVERIFY(writePronunciations(path, file.entries));
    PronunciationFile read;
    QVERIFY(readPronunciations(path, &read));
    QCOMPARE(read.entries, file.entries);
    QVERIFY(read.malformedLines.isEmpty());
}

void PronunciationsTest::unreadableFileIsNotAnEmptyOne() {
    QTemporaryDir dir;
    PronunciationFile read{{{"旧", "项"}}, {1}};
    QVERIFY(readPronunciations(dir.filePath("missing.txt"), &read));
    QVERIFY(read.entries.isEmpty() && read.malformedLines.isEmpty());
    // A folder where the file should be cannot be read.
    QVERIFY(!readPronunciations(dir.path(), &read));
}

void PronunciationsTest::controlCharactersSkipTheirLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("NUL") << QByteArray("空=\0空", 5);
    QTest::newRow("ESC") << QByteArray("AI=人工\x1b[2J智能");
    QTest::newRow("BEL") << QByteArray("铃=\a铃");
    QTest::newRow("right-to-left override") << QByteArray("左右=右\u202E左");
    QTest::newRow("CR inside the line") << QByteArray("回=回\r车");
}

// A line with a control character is skipped and told by its number like
// any malformed line, and the lines after it are read: nothing with a
// control character reaches a service.
void PronunciationsTest::controlCharactersSkipTheirLine() {
    QFETCH(QByteArray, line);
    QTemporaryDir dir;
    QFile file(dir.filePath("pronunciations.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("重庆=崇庆\n" + line + "\n行长=航长\r\n");
    file.close();
    PronunciationFile read;
    QVERIFY(readPronunciations(file.fileName(), &read));
    QCOMPARE(read.entries, (QList<Pronunciation>{{"重庆", "崇庆"}, {"行长", "航长"}}));
    QCOMPARE(read.malformedLines, QList<int>{2});
}

void PronunciationsTest::requestsCarryTheSpokenForm_data() {
    QTest::addColumn<bool>("jd");
    QTest::newRow("JD") << true;
    QTest::newRow("Baidu") << false;
}

// Each request sends the spoken form, lies where its sentence is written, and
// weighs each written character by what was sent for it.
void PronunciationsTest::requestsCarryTheSpokenForm() {
    QFETCH(bool, jd);
    const QString written = "我在重庆。AI很好。哈哈哈！";
    const Pronunciations words = dictionary("重庆=崇庆|AI=人工智能|哈哈哈=哈");
    const QList<ServiceRequest> requests =
        jd ? jdRequests(written, 1, words) : baiduRequests(written, 1, words);
    QStringList sent, shown;
    for (const ServiceRequest &request : requests) {
        sent << request.text;
        shown << written.mid(request.span.from, request.span.length);
        QCOMPARE(request.spokenWeights.size(), request.span.length + 1);
    }
    QCOMPARE(sent, (QStringList{"我在崇庆。", "人工智能很好。", "哈！"}));
    QCOMPARE(shown, (QStringList{"我在重庆。", "AI很好。", "哈哈哈！"}));
    // "AI很好。": A and I carry two spoken characters each.
    QCOMPARE(requests[1].spokenWeights, (QList<double>{0, 2, 4, 5, 6, 6}));
    // "哈哈哈！": one spoken character spread over three written ones.
    QCOMPARE(requests[2].spokenWeights.last(), 1.0);
    QVERIFY(qAbs(requests[2].spokenWeights[1] - 1.0 / 3) < 1e-9);
    // Without a dictionary nothing is weighed anew.
    for (const ServiceRequest &request : jdRequests(written, 1, {}))
        QVERIFY(request.spokenWeights.isEmpty());
}

// A spoken form that takes a sentence over the service's byte limit is cut as
// sent, and the pieces still cover the written text in order.
void PronunciationsTest::limitsApplyToTheTextAsSent() {
    const QString written = "甲乙，XL。";
    const Pronunciations words =
        dictionary("XL=" + QString("大").repeated(200) + "，" + QString("号").repeated(200));
    const QList<ServiceRequest> requests = jdRequests(written, 1000, words);
    QVERIFY(requests.size() >= 2);
    int at = 0;
    QString sent;
    for (const ServiceRequest &request : requests) {
        QVERIFY(utf8Bytes(request.text) <= kJdMaxTextBytes);
        QCOMPARE(request.span.from, at);
        at = request.span.end();
        sent += request.text;
    }
    QCOMPARE(at, written.size());
    QCOMPARE(sent, words.spokenForm(written).text());
}

QTEST_GUILESS_MAIN(PronunciationsTest)
#include "tst_pronunciations.moc"
