// How close the saved subtitles' cue boundaries come to the real pauses in
// the saved speech, for an article, for a dialogue of short quoted lines, for
// a narration of 10,000 characters (33 minutes of speech: its requests hold
// several sentences each), for the article read through a pronunciation
// dictionary and for an explainer of long clauses (20-40 characters between
// marks, where the SRT splits a piece into cues between words most often).
// The truth is the local speech service's own word positions in each reply
// (espeak-ng's word events), and the saved MP3's silence before each cue's
// first word: never the program's own timing.
#include "jobs/savejob.h"
#include "media/srtwriter.h"
#include "support/jobharness.h"
#include "support/speechdfixture.h"
#include "support/subtitlesync.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::testsupport;

namespace {

QString sampleText(const QString &name) {
    QFile file(QString(TALVORIN_SOURCE_DIR) + "/tests/data/" + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Saves the text (read through the dictionary) and measures its subtitles;
// false when the save failed.
bool measure(const SpeechdFixture &service, const QString &title, const QString &text,
             const Pronunciations &pronunciations = {}) {
    WorkDir work;
    service.clearLog();
    JobHarness harness(service.settings(), 1.0, true);
    try {
        harness.pronunciations = pronunciations;
        harness.save(
            {text, "静静-女声", "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}});
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: the save failed: %s\n", qPrintable(title), e.what());
        return false;
    }
    const QString stem = QDir(work.path("语音")).entryList({"*.mp3"}).value(0).chopped(4);
    const SyncFigures figures =
        measureSync(text, service.speeches(), work.path("语音/" + stem + ".srt"),
                    work.path("语音/" + stem + ".mp3"), pronunciations);
    std::printf("%s: %d characters, %d requests, %d boundaries\n", qPrintable(title),
                codePointCount(text), int(service.speeches().size()), int(figures.errors.size()));
    std::printf("  within 0.3 s     %.1f %% (target >= 95 %%)\n", 100 * figures.shareWithin(0.3));
    std::printf("  error            median %.3f s, p90 %.3f s, worst %.3f s (target < 0.5 s)\n",
                figures.quantile(0.5), figures.quantile(0.9), figures.worst());
    std::printf("  check            MP3 less the replies' audio %+.3f s; replies not placed %d\n",
                figures.audioDifference, figures.unplaced);
    return true;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    SpeechdFixture service;
    if (!service.isRunning()) {
        std::fprintf(stderr, "the local speech service did not start\n");
        return 1;
    }
    const Pronunciations words(
        parsePronunciations(sampleText("article-pronunciations.txt")).entries);
    const bool ok =
        measure(service, "article", sampleText("article.txt")) &&
        measure(service, "dialogue", sampleText("dialogue.txt")) &&
        measure(service, "narration", sampleText("narration.txt")) &&
        measure(service, "article read through a dictionary", sampleText("article.txt"), words) &&
        measure(service, "long clauses", sampleText("longclauses.txt"));
    return ok ? 0 : 1;
}
