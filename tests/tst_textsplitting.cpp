// Cutting long texts at line breaks, spreading the chunks over threads, and
// cutting a chunk into requests that each service takes.
#include "core/textrules.h"
#include "jobs/cuttext.h"
#include "jobs/jobinputs.h"
#include "jobs/runworkers.h"
#include "jobs/synthesis.h"
#include "tts/servicetext.h"

#include <QtTest>
#include <atomic>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;

namespace {
// A text of `length` code points with line breaks at the given positions.
QString textWithBreaks(int length, const QList<int> &breaks, const QString &filler = "字") {
    // Positions count characters, not UTF-16 units: a filler such as 😀 is appended in one step, so
    // the breaks keep their character positions whatever the filler.
    QString text;
    for (int i = 0; i < length; ++i)
        text += breaks.contains(i) ? QString("\n") : filler;
    return text;
}

QList<int> lengths(const QStringList &chunks) {
    QList<int> out;
    for (const QString &c : chunks)
        out << static_cast<int>(c.toStdU32String().size());
    return out;
}
} // namespace

// Covers the way from a long text to what is sent: cuttext makes chunks at line breaks, workerRuns
// and runWorkers spread them over threads, and jdRequests and baiduRequests turn text into
// requests. limitSpans keeps pieces within a byte limit, requestGroupChars picks the size
// sentences are grouped to, and speechBreaks finds the pauses inside a request. The tests call
// these functions directly and share no state.
class TextSplittingTest : public QObject {
    Q_OBJECT
private slots:
    void cuttextExamples_data();
    void cuttextExamples();
    void cutLineBreakBelongsToBothChunks();
    void cuttext2Limit_data();
    void cuttext2Limit();
    void countsCodePointsOutsideTheBmp();
    void threadDistribution_data();
    void threadDistribution();
    void runWorkersCoversEveryChunkOnceAndSurvivesAFailure();
    void requestPieces_data();
    void requestPieces();
    void sentenceRequests_data();
    void sentenceRequests();
    void sentenceOverTheLimitIsCutWithinIt();
    void longParagraphFitsBothServices();
    void controlCharactersAreLeftOut();
    void editMovesNoOtherRequest_data();
    void editMovesNoOtherRequest();
    void requestSizeFollowsRoundsAndRate_data();
    void requestSizeFollowsRoundsAndRate();
    void speechBreaksFollowTheMarks_data();
    void speechBreaksFollowTheMarks();
};

// A chunk ends at the first line break that makes it at least 300 characters long, and that break
// also opens the next chunk; a rest of 300 or less goes whole. With 700 characters the break at
// 299 ends a chunk of 300, the next runs from 299 to 699, 401 characters, and the break at 699 is
// left as a chunk of 1. The lengths add up to the text plus one for each cut: 311 + 341 + 150 =
// 802 for 800.
void TextSplittingTest::cuttextExamples_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("breaks");
    QTest::addColumn<QList<int>>("chunkLengths");
    QTest::newRow("650") << 650 << QList<int>{100, 350, 649} << QList<int>{351, 300};
    QTest::newRow("600") << 600 << QList<int>{298, 598} << QList<int>{599, 2};
    QTest::newRow("700") << 700 << QList<int>{299, 699} << QList<int>{300, 401, 1};
    QTest::newRow("1000") << 1000 << QList<int>{299, 300, 599, 600, 999}
                          << QList<int>{300, 301, 401, 1};
    QTest::newRow("520 without breaks") << 520 << QList<int>{} << QList<int>{520};
    QTest::newRow("800 of the example road")
        << 800 << QList<int>{120, 310, 480, 650} << QList<int>{311, 341, 150};
}

void TextSplittingTest::cuttextExamples() {
    QFETCH(int, length);
    QFETCH(QList<int>, breaks);
    QFETCH(QList<int>, chunkLengths);
    QCOMPARE(lengths(cuttext(textWithBreaks(length, breaks))), chunkLengths);
}

void TextSplittingTest::cutLineBreakBelongsToBothChunks() {
    const QString text = textWithBreaks(700, {299, 699});
    const QStringList chunks = cuttext(text);
    QVERIFY(chunks[0].endsWith('\n'));
    QVERIFY(chunks[1].startsWith('\n') && chunks[1].endsWith('\n'));
    QCOMPARE(chunks[2], QString("\n"));
    // Dropping the first character of the later chunks takes out the shared breaks and must give
    // the text back. chunkStarts has to allow for them too: 0, 299 and 699 here, not the running
    // sum 0, 300 and 701.
    QCOMPARE(chunks[0] + chunks[1].mid(1) + chunks[2].mid(1), text);
    for (int i = 0; i < chunks.size(); ++i)
        QCOMPARE(text.mid(chunkStarts(chunks)[i], chunks[i].size()), chunks[i]);
}

// The first chunk ends at the first break that makes it at least 50 characters long. A break at 48
// makes only 49, and with no later one the 200 characters stay whole; a break at 49 makes exactly
// 50 and cuts.
void TextSplittingTest::cuttext2Limit_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("breaks");
    QTest::addColumn<int>("firstChunk");
    QTest::newRow("break before the 50th character") << 200 << QList<int>{48} << 200;
    QTest::newRow("break at position 49") << 200 << QList<int>{49, 120} << 50;
    QTest::newRow("break at position 60") << 200 << QList<int>{60} << 61;
    QTest::newRow("no break") << 120 << QList<int>{} << 120;
}

void TextSplittingTest::cuttext2Limit() {
    QFETCH(int, length);
    QFETCH(QList<int>, breaks);
    QFETCH(int, firstChunk);
    QCOMPARE(lengths(cuttext2(textWithBreaks(length, breaks))).first(), firstChunk);
}

void TextSplittingTest::countsCodePointsOutsideTheBmp() {
    // 😀 and 𠀀 are two UTF-16 units each but one character.
    for (const QString &filler : {QString("😀"), QString("𠀀")}) {
        // Counted in UTF-16 units, the last 300 characters would be about 600 and get cut once
        // more, at the break at 649.
        const QStringList chunks = cuttext(textWithBreaks(650, {100, 350, 649}, filler));
        QCOMPARE(lengths(chunks), (QList<int>{351, 300}));
    }
}

void TextSplittingTest::threadDistribution_data() {
    QTest::addColumn<int>("chunks");
    QTest::addColumn<int>("divisor");
    QTest::addColumn<int>("runLength");
    QTest::addColumn<int>("threads");
    // Each entry holds the chunk count, then run length and threads for divisor 8, then for
    // divisor 4. The rows fit a run length of (chunks + 1) / divisor, rounded down and at least 1:
    // 22 with 8 gives 23 / 8 = 2, and runs of 2 take 11 threads. So the divisor is no upper bound
    // on threads.
    const QList<QList<int>> table{{1, 1, 1, 1, 1},  {2, 1, 2, 1, 2},   {6, 1, 6, 1, 6},
                                  {7, 1, 7, 2, 4},  {14, 1, 14, 3, 5}, {15, 2, 8, 4, 4},
                                  {17, 2, 9, 4, 5}, {22, 2, 11, 5, 5}, {40, 5, 8, 10, 4}};
    for (const auto &row : table) {
        QTest::addRow("%d chunks, divisor 8", row[0]) << row[0] << 8 << row[1] << row[2];
        QTest::addRow("%d chunks, divisor 4", row[0]) << row[0] << 4 << row[3] << row[4];
    }
}

// Runs are half-open pairs: starting at 0, ending at the chunk count and each beginning where the
// one before ended, they cover each chunk exactly once. ::runLength names the function because the
// fetched column of the same name hides it.
void TextSplittingTest::threadDistribution() {
    QFETCH(int, chunks);
    QFETCH(int, divisor);
    QFETCH(int, runLength);
    QFETCH(int, threads);
    QCOMPARE(::runLength(chunks, divisor), runLength);
    const auto runs = workerRuns(chunks, divisor);
    QCOMPARE(runs.size(), threads);
    QCOMPARE(runs.first().first, 0);
    QCOMPARE(runs.last().second, chunks);
    for (int i = 1; i < runs.size(); ++i)
        QCOMPARE(runs[i].first, runs[i - 1].second);
}

// The first worker throws after counting its chunks, so counts of 1 throughout show that the
// exception neither leaves runWorkers nor stops the others. runWorkers must return only after its
// workers are done: they write to covered, a local array, which is read right after. The counters
// are atomic because workers may run at the same time.
void TextSplittingTest::runWorkersCoversEveryChunkOnceAndSurvivesAFailure() {
    std::atomic<int> covered[17] = {};
    runWorkers(17, 8, [&](int start, int end) {
        for (int i = start; i < end; ++i)
            ++covered[i];
        if (start == 0)
            throw std::runtime_error("a worker that fails ends alone");
    });
    for (const auto &c : covered)
        QCOMPARE(c.load(), 1);
    QCOMPARE(workerRuns(17, 8).last(), qMakePair(16, 17));
}

void TextSplittingTest::requestPieces_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<bool>("gbk");
    QTest::addColumn<QStringList>("pieces");
    // A Chinese character is 3 bytes in UTF-8 and 2 in GBK.
    QTest::newRow("within the limit") << "你好。" << 9 << false << QStringList{"你好。"};
    // 18 bytes hold six characters, 甲乙。丙丁戊. The second 。 would be the seventh, so the cut goes
    // back to the first one; the 15 bytes left fit as they are.
    QTest::newRow("last separator that fits")
        << "甲乙。丙丁戊。己" << 18 << false << QStringList{"甲乙。", "丙丁戊。己"};
    QTest::newRow("ASCII separator") << "ab,cd!ef" << 6 << false << QStringList{"ab,cd!", "ef"};
    QTest::newRow("white space when no separator")
        << "ab cd ef" << 5 << false << QStringList{"ab ", "cd ef"};
    QTest::newRow("hard cut between characters")
        << "甲乙丙丁戊" << 7 << false << QStringList{"甲乙", "丙丁", "戊"};
    QTest::newRow("four-byte characters stay whole")
        << "𠀀字𠀀" << 5 << false << QStringList{"𠀀", "字", "𠀀"};
    // Four GBK characters fill the 8 bytes, and 。 would make 10; it starts the next piece, as no
    // separator lies within the limit.
    QTest::newRow("GBK bytes") << "甲乙丙丁。戊" << 8 << true << QStringList{"甲乙丙丁", "。戊"};
    QTest::newRow("the same text in UTF-8")
        << "甲乙丙丁。戊" << 8 << false << QStringList{"甲乙", "丙丁", "。戊"};
}

void TextSplittingTest::requestPieces() {
    QFETCH(QString, text);
    QFETCH(int, maxBytes);
    QFETCH(bool, gbk);
    QFETCH(QStringList, pieces);
    QStringList cut;
    for (const TextSpan &span :
         limitSpans(text, {0, int(text.size())}, maxBytes, gbk ? gbkBytes : utf8Bytes))
        cut << text.mid(span.from, span.length);
    QCOMPARE(cut, pieces);
}

// A group size of 1 keeps sentences apart, which shows where they end: 。！？, a pair of … and line
// breaks do it; a comma, a lone … and the point in Yes. don't. What has nothing to speak, such as
// ——, gives no request.
void TextSplittingTest::sentenceRequests_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("groupChars");
    QTest::addColumn<QStringList>("requests");
    QTest::newRow("closing quotes stay with their sentence")
        << "“你好。”他说：“走吧！”" << 1 << QStringList{"“你好。”", "他说：“走吧！”"};
    QTest::newRow("an ellipsis ends a sentence, a lone one does not")
        << "等一下……嗯…好吧。" << 1 << QStringList{"等一下……", "嗯…好吧。"};
    QTest::newRow("line breaks end sentences and stay with them")
        << "第一行\n\n第二行。 第三行" << 1 << QStringList{"第一行", "第二行。", "第三行"};
    QTest::newRow("ASCII ends and runs of ends")
        << "Really?! Yes. 好！？" << 1 << QStringList{"Really?!", "Yes. 好！？"};
    QTest::newRow("no sentence end: one request")
        << "没有句末的一段文字，只有逗号" << 1 << QStringList{"没有句末的一段文字，只有逗号"};
    QTest::newRow("sentences far under the size share a request")
        << "甲。乙。丙丁戊己。庚。" << 1024 << QStringList{"甲。乙。丙丁戊己。庚。"};
    QTest::newRow("a text of the size goes whole")
        << "甲。乙。丙。丁。戊。己。庚。辛。" << 16
        << QStringList{"甲。乙。丙。丁。戊。己。庚。辛。"};
    // 16 characters against a size of 15: the requests hold 4, 2, 2 and 8 characters, not an even
    // share, since the cuts depend on the sentences themselves. That keeps an edit from moving
    // later cuts, as editMovesNoOtherRequest checks.
    QTest::newRow("a text over the size ends requests where its sentences say")
        << "甲。乙。丙。丁。戊。己。庚。辛。" << 15
        << QStringList{"甲。乙。", "丙。", "丁。", "戊。己。庚。辛。"};
    QTest::newRow("nothing to speak is left out")
        << "你好。\n——\n再见。" << 1 << QStringList{"你好。", "再见。"};
    QTest::newRow("nothing at all to speak is never sent") << "……" << 1 << QStringList{};
    QTest::newRow("a line break alone is never sent") << "\n" << 1 << QStringList{};
}

// The JD and Baidu requests: where each lies in the text, and what is sent
// (without the white space around it).
void TextSplittingTest::sentenceRequests() {
    QFETCH(QString, text);
    QFETCH(int, groupChars);
    QFETCH(QStringList, requests);
    for (const bool jd : {true, false}) {
        QStringList sent;
        for (const ServiceRequest &request :
             jd ? jdRequests(text, groupChars) : baiduRequests(text, groupChars)) {
            QCOMPARE(text.mid(request.span.from, request.span.length).trimmed(), request.text);
            sent << request.text;
        }
        QCOMPARE(sent, requests);
    }
}

// One sentence of 600 characters (1,800 bytes of UTF-8, 1,200 of GBK) goes out
// in pieces within each service's limit, cut after a comma, nothing lost.
void TextSplittingTest::sentenceOverTheLimitIsCutWithinIt() {
    // The text is 60 clauses of ten characters and 完。, 602 in all. The group size of 80 doesn't
    // cut inside a sentence, only the byte limit does, which is why two requests are expected and
    // not eight.
    QString text;
    while (text.size() < 600)
        text += "这是一个很长的句子，";
    text += "完。";
    const QList<ServiceRequest> jd = jdRequests(text, 80);
    const QList<ServiceRequest> baidu = baiduRequests(text, 80);
    QCOMPARE(jd.size(), 2);
    QCOMPARE(baidu.size(), 2);
    struct Service {
        QList<ServiceRequest> requests;
        int (*bytes)(const QString &);
        int limit;
    };
    for (const auto &[requests, bytes, limit] :
         {Service{jd, utf8Bytes, kJdMaxTextBytes}, Service{baidu, gbkBytes, kBaiduMaxTextBytes}}) {
        QString joined;
        for (const ServiceRequest &request : requests) {
            QVERIFY(bytes(request.text) <= limit);
            QVERIFY(request.text.endsWith("，") || request.text.endsWith("。"));
            QCOMPARE(request.span.from, joined.size());
            joined += request.text;
        }
        QCOMPARE(joined, text);
    }
}

// 2,000 characters without a line break: every request within its service's
// limit, nothing lost but what GBK cannot carry.
void TextSplittingTest::longParagraphFitsBothServices() {
    // One round adds 52 bytes of UTF-8 or, without 😀, 32 of GBK. size() counts UTF-16 units, 18 a
    // round, so the loop stops after 112 rounds: 5,824 and 3,584 bytes, at least six and four
    // requests of 1,024 bytes.
    QString text;
    while (text.size() < 2000)
        text += "今天的天气很好，我们去公园散步😀吧";
    QStringList jd, baidu;
    for (const ServiceRequest &request : jdRequests(text, 80))
        jd << request.text;
    for (const ServiceRequest &request : baiduRequests(text, 80))
        baidu << request.text;
    QVERIFY(jd.size() >= 6 && baidu.size() >= 4);
    for (const QString &piece : jd)
        QVERIFY(utf8Bytes(piece) <= kJdMaxTextBytes);
    for (const QString &piece : baidu)
        QVERIFY(gbkBytes(piece) < 1024 && gbkEncodable(piece) == piece);
    QCOMPARE(jd.join(""), text);
    QCOMPARE(baidu.join(""), QString(text).remove("😀"));
    QCOMPARE(gbkEncodable("你好😀，世界"), QString("你好，世界"));
}

// NUL, BEL, ESC and U+0085 go; the line break and the tab stay. The NUL is added as a QChar since
// a string literal would be read only up to it.
void TextSplittingTest::controlCharactersAreLeftOut() {
    const QString typed =
        QString("甲") + QChar(0) + "乙" + QChar(7) + QChar(27) + "\n丙\t丁" + QChar(0x85) + "戊";
    QCOMPARE(withoutControlCharacters(typed), QString("甲乙\n丙\t丁戊"));
}

// Each row replaces the first place where from occurs. The edits change the length in both
// directions, because cuts placed by counting characters would shift behind them.
void TextSplittingTest::editMovesNoOtherRequest_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("a sentence made longer") << "吃完晚饭，"
                                            << "吃完了一顿很长很长的晚饭，";
    QTest::newRow("a sentence made shorter") << "这句话有点长，我们把它缩短。"
                                             << "短句。";
    QTest::newRow("a sentence removed") << "这句话有点长，我们把它缩短。"
                                        << "";
    QTest::newRow("a sentence added") << "第40句到此为止。"
                                      << "第40句到此为止。新加了一句。";
}

// A narration grouped into requests of about 64 characters: after one edit,
// every request but the edited one is sent as before (and so comes from the
// speech cache), at either service.
void TextSplittingTest::editMovesNoOtherRequest() {
    // The numbers make the sentences differ, so a request found in before is really an old one and
    // not a lookalike; the 7 and 11 spread the sentences to be edited through the text.
    QFETCH(QString, from);
    QFETCH(QString, to);
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QString("第%1句到此为止。").arg(i) +
                (i % 7 == 3 ? "吃完晚饭，我们去公园散步。" : "") +
                (i % 11 == 5 ? "这句话有点长，我们把它缩短。" : "");
    QString edited = text;
    edited.replace(edited.indexOf(from), from.size(), to);
    const int groupChars = 64;
    for (const bool jd : {true, false}) {
        const auto sent = [jd](const QString &t) {
            QStringList texts;
            for (const ServiceRequest &request :
                 jd ? jdRequests(t, groupChars) : baiduRequests(t, groupChars))
                texts << request.text;
            return texts;
        };
        const QStringList before = sent(text);
        const QStringList after = sent(edited);
        QStringList unseen;
        for (const QString &request : after) {
            QVERIFY(codePointCount(request) <= 2 * groupChars);
            if (!before.contains(request))
                unseen << request;
        }
        // One new request means that the cuts on both sides of the edit stayed where they were.
        QCOMPARE(unseen.size(), 1);
        QVERIFY(unseen.first().contains(to));
        // About groupChars characters a request.
        const double mean = double(codePointCount(text)) / before.size();
        QVERIFY2(mean > groupChars / 2.0 && mean < groupChars * 2.0,
                 qPrintable(QString::number(mean)));
    }
}

// The characters are divided by the number of requests and the result taken to a near power of
// two: 500 / (6 × 10) = 8.3 gives 8, 10,000 / 60 = 167 gives 128, and 10,030 / 60 still does. A
// rate can only lower the number of requests: 2,000 / 15 = 133 gives 128, while 100 a second
// leaves it at 60, and 2,000 / 60 = 33 gives 32. With a single request, 100 characters go up to
// 128.
void TextSplittingTest::requestSizeFollowsRoundsAndRate_data() {
    QTest::addColumn<int>("characters");
    QTest::addColumn<int>("atOnce");
    QTest::addColumn<double>("rate"); // requests a second the settings know; 0: none
    QTest::addColumn<int>("groupChars");
    QTest::newRow("six rounds of ten hold a sentence each") << 500 << 10 << 0.0 << 8;
    QTest::newRow("a long text grouped into six rounds") << 10000 << 10 << 0.0 << 128;
    QTest::newRow("a known rate of 5 a second: 15 requests") << 2000 << 10 << 5.0 << 128;
    QTest::newRow("a rate above six rounds changes nothing") << 2000 << 10 << 100.0 << 32;
    QTest::newRow("a rate below one request: about the whole text") << 100 << 4 << 0.1 << 128;
    QTest::newRow("a sentence more changes nothing") << 10030 << 10 << 0.0 << 128;
}

// Sentences go a request each while the text fits six rounds of requests in
// flight, and, at a rate the settings know, the requests it lets out in six
// round trips; the size is a power of two, so a small edit keeps it.
void TextSplittingTest::requestSizeFollowsRoundsAndRate() {
    QFETCH(int, characters);
    QFETCH(int, atOnce);
    QFETCH(double, rate);
    QFETCH(int, groupChars);
    QCOMPARE(requestGroupChars(characters, atOnce, rate), groupChars);
}

// The breaks are cut points inside the text, so a mark that ends the text gives none. Closing
// quotes, further marks and white space after a mark move the point behind them, while an opening
// quote belongs to what follows: the first piece of 他说：“走吧！” ends at the colon.
void TextSplittingTest::speechBreaksFollowTheMarks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces"); // the text cut at its breaks
    QTest::newRow("sentence ends and clause marks")
        << "一，二、三：四；五。六" << QStringList{"一，", "二、", "三：", "四；", "五。", "六"};
    QTest::newRow("closing quotes, runs of marks and white space stay before the break")
        << "他说：“走吧！”\n好……！ 嗯" << QStringList{"他说：", "“走吧！”\n", "好……！ ", "嗯"};
    QTest::newRow("a line break without a mark; ASCII marks but the point (3.5)")
        << "第一行\nYes, no. 好" << QStringList{"第一行\n", "Yes, ", "no. 好"};
    QTest::newRow("a mark that ends the text is no break inside it")
        << "一句话。" << QStringList{"一句话。"};
    QTest::newRow("names keep their middle dot") << "约翰·史密斯" << QStringList{"约翰·史密斯"};
}

// Where a request's time is cut by its pauses: just after each mark a
// speaker pauses at, with what closes it.
void TextSplittingTest::speechBreaksFollowTheMarks() {
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QStringList cut;
    int from = 0;
    // The end of the text is added as a last cut, since speechBreaks doesn't report it; without it
    // the last piece would be missing.
    const QList<int> ends = speechBreaks(text, 0, text.size()) << int(text.size());
    for (const int at : ends) {
        cut << text.mid(from, at - from);
        from = at;
    }
    QCOMPARE(cut, pieces);
}

QTEST_GUILESS_MAIN(TextSplittingTest)
#include "tst_textsplitting.moc"
