// What one edit sends again: every sentence of the narration (about 10,000
// characters) edited in turn, three ways (made longer by a clause, cut to
// half, one character changed), and the text's requests worked out as a
// save would with the first save's requests kept in the speech cache. Prints
// for each way the share of edits that send exactly one request (target at
// least 98 %), the most any sent, and the edits that sent a request of a
// chunk they did not touch (target none).
#include "cuttext.h"
#include "servicetext.h"
#include "synthesis.h"
#include "textrules.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <cstdio>

namespace {

const ChunkRule kSaveRule{500, cuttext, false, 8, 4};

QString narration() {
    QFile file(QString(TALVORIN_SOURCE_DIR) + "/tests/data/narration.txt");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The requests of each chunk of the text, as a save of it sends them, knowing
// the requests `kept` (none on a first save).
QList<QStringList> requestsOf(const QString &text, const QSet<QString> *kept) {
    const QStringList chunks = chunksOf(text, kSaveRule);
    const int groupChars = SynthRecords(chunks, kSaveRule.jdDivisor).groupChars;
    KnownRequest known;
    if (kept)
        known = [kept](const QString &sent) { return kept->contains(sent); };
    QList<QStringList> sent;
    for (const QString &chunk : chunks) {
        sent << QStringList();
        for (const ServiceRequest &request : jdRequests(chunk, groupChars, {}, known))
            sent.last() << request.text;
    }
    return sent;
}

QString edited(const QString &sentence, const QString &how) {
    QString text = sentence;
    const int end = text.size() - (text.endsWith('\n') ? 2 : 1);
    if (how == "longer")
        text.insert(end, "，而且这一句被改得长了很多，多出了二十来个字");
    else if (how == "shorter")
        text.remove(end / 2, end - end / 2);
    else
        text[end / 2] = text[end / 2] == QChar(0x5927) ? QChar(0x5c0f) : QChar(0x5927);
    return text;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QString text = narration();
    QSet<QString> kept;
    for (const QStringList &chunk : requestsOf(text, nullptr))
        for (const QString &request : chunk)
            kept << request;
    const QList<TextSpan> sentences = sentenceSpans(text);
    std::printf("narration         %d characters, %d sentences, %d chunks, %d requests\n",
                codePointCount(text), int(sentences.size()), int(chunksOf(text, kSaveRule).size()),
                int(kept.size()));
    std::printf("%-14s %7s %10s %9s %22s\n", "edit", "edits", "one sent", "most",
                "other chunk's request");
    int allEdits = 0, allOne = 0, allOther = 0;
    for (const QString how : {"longer", "shorter", "same length"}) {
        int edits = 0, one = 0, most = 0, other = 0;
        for (const TextSpan &span : sentences) {
            const QString sentence = text.mid(span.from, span.length);
            if (!hasSpeakableText(sentence))
                continue;
            const QString change = edited(sentence, how);
            const QString after = text.left(span.from) + change + text.mid(span.end());
            int sent = 0;
            bool elsewhere = false;
            for (const QStringList &chunk : requestsOf(after, &kept)) {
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
