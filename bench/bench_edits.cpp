// What one edit sends again: every sentence of the narration (about 10,000
// characters) edited in turn, three ways (made longer by a clause, cut to
// half, one character changed), and the text's requests worked out as a
// save would with the first save's requests kept in the speech cache. Prints
// for each way the share of edits that send exactly one request (target at
// least 98 %), the most any sent, and the edits that sent a request of a
// chunk they did not touch (target none).
#include "core/textrules.h"
#include "support/sentenceedits.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <cstdio>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::testsupport;

namespace {

QString narration() {
    QFile file(QString(TALVORIN_SOURCE_DIR) + "/tests/data/narration.txt");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QString text = narration();
    QSet<QString> kept;
    for (const QStringList &chunk : saveRequestsOf(text, {}))
        for (const QString &request : chunk)
            kept << request;
    const QList<TextSpan> sentences = sentenceSpans(text);
    std::printf("narration         %d characters, %d sentences, %d chunks, %d requests\n",
                codePointCount(text), int(sentences.size()),
                int(chunksOf(text, kSaveChunkRule).size()), int(kept.size()));
    std::printf("%-14s %7s %10s %9s %22s\n", "edit", "edits", "one sent", "most",
                "other chunk's request");
    int allEdits = 0, allOne = 0, allOther = 0;
    for (const QString how : {"longer", "shorter", "same length"}) {
        int edits = 0, one = 0, most = 0, other = 0;
        for (const TextSpan &span : sentences) {
            const QString sentence = text.mid(span.from, span.length);
            if (!hasSpeakableText(sentence))
                continue;
            const QString change = editedSentence(sentence, how);
            const QString after = text.left(span.from) + change + text.mid(span.end());
            int sent = 0;
            bool elsewhere = false;
            for (const QStringList &chunk : saveRequestsOf(
                     after, [&kept](const QString &sent) { return kept.contains(sent); })) {
                for (const QString &request : chunk) {
                    if (kept.contains(request))
                        continue;
                    ++sent;
                    // A request of the edited chunk holds what the edit left
                    // of the sentence's start.
                    elsewhere =
                        elsewhere || !chunk.join(QString()).contains(change.trimmed().left(4));
                }
            }
            ++edits;
            one += sent == 1 ? 1 : 0;
            most = std::max(most, sent);
            other += elsewhere ? 1 : 0;
        }
        std::printf("%-14s %7d %9.1f%% %9d %22d\n", qPrintable(how), edits, 100.0 * one / edits,
                    most, other);
        allEdits += edits;
        allOne += one;
        allOther += other;
    }
    const double share = 100.0 * allOne / allEdits;
    std::printf("all               %.1f %% of %d edits send exactly one request (target >= 98 %%: "
                "%s); %d sent a request of a chunk they did not touch (target 0: %s)\n",
                share, allEdits, share >= 98 ? "met" : "missed", allOther,
                allOther == 0 ? "met" : "missed");
    return 0;
}
