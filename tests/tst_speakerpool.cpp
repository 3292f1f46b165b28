// The local speech service's speakers on their own, in a pool of the test's:
// an order sounds the same every time, at most the pool's size speak at once,
// and a speaker or a parent that dies fails only what it was speaking.
#include "speechd/speakerpool.h"
#include "support/speechdfixture.h"

#include <QtTest>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <future>
#include <vector>

using namespace talvorin::speechd;
using namespace talvorin::testsupport;

namespace {

const SpeakOrder kGreeting{"今天的天气很好，我们一起去公园散步。", "cmn+f2", 300, 50};

// The same samples, word marks and rate, bit for bit.
bool sameSpeech(const SpokenSamples &a, const SpokenSamples &b) {
    return a.sampleRate == b.sampleRate && a.samples == b.samples && a.error == b.error &&
           std::equal(a.words.begin(), a.words.end(), b.words.begin(), b.words.end(),
                      [](const WordMark &x, const WordMark &y) {
                          return x.textPosition == y.textPosition && x.seconds == y.seconds;
                      });
}

QList<qint64> speakerParents() {
    return childProcesses(QCoreApplication::applicationPid(), "--speaker-parent");
}

// How the order ended: "spoken", "hung" (SpeakerHung) or "failed".
QString outcome(SpeakerPool &pool, const SpeakOrder &order) {
    try {
        return pool.speak(order).samples.isEmpty() ? "failed" : "spoken";
    } catch (const SpeakerHung &) {
        return "hung";
    } catch (const std::exception &) {
        return "failed";
    }
}

SpeakOrder hanging(SpeakOrder order) {
    order.hangs = true;
    return order;
}

} // namespace

class SpeakerPoolTest : public QObject {
    Q_OBJECT
private slots:
    void orderSoundsTheSameEveryTime();
    void atMostSizeSpeakAtOnce();
    void deathFailsOnlyItsOrder_data();
    void deathFailsOnlyItsOrder();
};

// espeak-ng speaks a text a little differently after others: the same order
// still gives the same samples after other voices, rates and texts, and from
// another pool.
void SpeakerPoolTest::orderSoundsTheSameEveryTime() {
    SpeakerPool pool(2, 30000, TALVORIN_SPEECHD);
    const SpokenSamples first = pool.speak(kGreeting);
    QVERIFY(first.sampleRate > 0);
    QVERIFY(!first.samples.isEmpty() && !first.words.isEmpty());
    const SpokenSamples other = pool.speak({"先说一段别的话，声音不一样。", "cmn+m3", 200, 80});
    QVERIFY(!sameSpeech(other, first));
    QCOMPARE(outcome(pool, {"再快快地说一句。", "cmn+f5", 450, 20}), QString("spoken"));
    QVERIFY(sameSpeech(pool.speak(kGreeting), first));
    SpeakerPool another(1, 30000, TALVORIN_SPEECHD);
    QVERIFY(sameSpeech(another.speak(kGreeting), first));
}

// More hung orders than places: never more speakers than places at once,
// each hung one fails as busy once its bound has passed, and the places come
// back.
void SpeakerPoolTest::atMostSizeSpeakAtOnce() {
    SpeakerPool pool(2, 1000, TALVORIN_SPEECHD);
    std::vector<std::future<QString>> hung;
    for (int k = 0; k < 4; ++k)
        hung.push_back(
            std::async(std::launch::async, [&pool] { return outcome(pool, hanging(kGreeting)); }));
    int most = 0;
    while (std::any_of(hung.begin(), hung.end(), [](const std::future<QString> &h) {
        return h.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready;
    })) {
        most = std::max(most, int(speakersOf(QCoreApplication::applicationPid()).size()));
        QThread::msleep(10);
    }
    for (auto &h : hung)
        QCOMPARE(h.get(), QString("hung"));
    QCOMPARE(most, 2);
    QCOMPARE(outcome(pool, kGreeting), QString("spoken"));
}

void SpeakerPoolTest::deathFailsOnlyItsOrder_data() {
    QTest::addColumn<bool>("parentDies");
    QTest::newRow("speaker dies") << false;
    QTest::newRow("parent dies") << true;
}

// A speaker killed while it speaks fails its order at once, not at its bound
// of a minute; so does its parent's death, which the pool answers with a new
// parent (the dead one reaped). The next order is spoken.
void SpeakerPoolTest::deathFailsOnlyItsOrder() {
    QFETCH(bool, parentDies);
    SpeakerPool pool(2, 60000, TALVORIN_SPEECHD);
    QTRY_COMPARE(speakerParents().size(), 1);
    const qint64 parent = speakerParents().constFirst();
    std::future<QString> hung =
        std::async(std::launch::async, [&pool] { return outcome(pool, hanging(kGreeting)); });
    QTRY_COMPARE(childProcesses(parent).size(), 1);
    // The speaker cannot have been reaped yet: its parent reaps it only
    // when the pool retires it, after its order.
    ::kill(pid_t(parentDies ? parent : childProcesses(parent).constFirst()), SIGKILL);
    QVERIFY(hung.wait_for(std::chrono::seconds(20)) == std::future_status::ready);
    QCOMPARE(hung.get(), QString("failed"));
    QCOMPARE(outcome(pool, kGreeting), QString("spoken"));
    const QList<qint64> children = childProcesses(QCoreApplication::applicationPid());
    QCOMPARE(children, speakerParents());
    QCOMPARE(children.size(), 1);
    QCOMPARE(children.constFirst() != parent, parentDies);
}

QTEST_GUILESS_MAIN(SpeakerPoolTest)
#include "tst_speakerpool.moc"
