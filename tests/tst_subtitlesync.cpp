// Subtitles against the speech of whole texts: where each cue begins and ends
// against where the local service's engine put each word in what it sent.
#include "core/pronunciations.h"
#include "jobs/savejob.h"
#include "support/jobharness.h"
#include "support/servicetestcase.h"
#include "support/speechdfixture.h"
#include "support/subtitlesync.h"

#include <QtTest>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::testsupport;

class SubtitleSyncTest : public ServiceTestCase {
    Q_OBJECT
private slots:
    void subtitlesFollowTheSpeech_data();
    void subtitlesFollowTheSpeech();
};

void SubtitleSyncTest::subtitlesFollowTheSpeech_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("dictionary"); // a file in tests/data; none when empty
    QTest::addColumn<int>("characters");     // read up to the line break after; all when 0
    QTest::newRow("an article") << "article.txt"
                                << "" << 0;
    QTest::newRow("a dialogue of short quoted lines") << "dialogue.txt"
                                                      << "" << 0;
    // Ten minutes of the narration's long paragraphs: its requests hold
    // several sentences each, timed inside by their own pauses. A request
    // never crosses a line break, so the rest of the 33 minutes (which
    // bench_subtitlesync measures) is made the same way.
    QTest::newRow("a narration's first 3,000 characters") << "narration.txt"
                                                          << "" << 3000;
    // 21 words read longer or shorter than they are written.
    QTest::newRow("an article read through a dictionary") << "article.txt"
                                                          << "article-pronunciations.txt" << 0;
}

// Cue boundaries against where the service's engine says each word lies in
// the audio it sent: nearly all within 0.3 s of the pause between the two
// cues, none half a second off.
void SubtitleSyncTest::subtitlesFollowTheSpeech() {
    QFETCH(QString, file);
    QFETCH(QString, dictionary);
    QFETCH(int, characters);
    QString text = readText(QString(TALVORIN_SOURCE_DIR) + "/tests/data/" + file);
    if (characters > 0)
        text = text.left(text.indexOf('\n', characters) + 1);
    QVERIFY(text.size() > 500);
    JobHarness harness(service_->settings());
    if (!dictionary.isEmpty())
        harness.pronunciations =
            Pronunciations(parsePronunciations(
                               readText(QString(TALVORIN_SOURCE_DIR) + "/tests/data/" + dictionary))
                               .entries);
    harness.save({text, "静静-女声", "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}});
    const QString stem = filesIn(work_->path("语音"), ".mp3").value(0).chopped(4);
    const SyncFigures figures =
        measureSync(text, service_->speeches(), work_->path("语音/" + stem + ".srt"),
                    work_->path("语音/" + stem + ".mp3"), harness.pronunciations);
    QCOMPARE(figures.unplaced, 0);
    QVERIFY2(figures.errors.size() > 60, qPrintable(QString::number(figures.errors.size())));
    QVERIFY2(figures.shareWithin(0.3) >= 0.95 && figures.worst() < 0.5,
             qPrintable(QString("%1 within 0.3 s, worst %2 s")
                            .arg(figures.shareWithin(0.3))
                            .arg(figures.worst())));
}

QTEST_GUILESS_MAIN(SubtitleSyncTest)
#include "tst_subtitlesync.moc"
