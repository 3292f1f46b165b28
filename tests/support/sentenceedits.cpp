/*
 * Predicts the requests a save would send for a text and makes controlled edits to sentences, so
 * that requests before and after an edit can be compared.
 */
#include "support/sentenceedits.h"

#include "jobs/cuttext.h"

namespace talvorin::testsupport {

const jobs::ChunkRule kSaveChunkRule{500, jobs::cuttext, false, 8, 4};

QList<QStringList> saveRequestsOf(const QString &text, const tts::KnownRequest &known) {
    const QStringList chunks = jobs::chunksOf(text, kSaveChunkRule);
    // The group size is worked out from all chunks together, then applied to each one.
    const int groupChars = jobs::SynthRecords(chunks, kSaveChunkRule.jdDivisor).groupChars;
    QList<QStringList> sent;
    for (const QString &chunk : chunks) {
        sent << QStringList();
        for (const tts::ServiceRequest &request : tts::jdRequests(chunk, groupChars, {}, known))
            sent.last() << request.text;
    }
    return sent;
}

QString editedSentence(const QString &sentence, const QString &how) {
    QString text = sentence;
    // Index of the end mark: in ten characters ending with a line break it is 8, so "shorter"
    // removes 4 to 7 and keeps the mark.
    const int end = text.size() - (text.endsWith('\n') ? 2 : 1);
    if (how == "longer")
        text.insert(end, "，而且这一句被改得长了很多，多出了二十来个字");
    else if (how == "shorter")
        text.remove(end / 2, end - end / 2);
    else
        text[end / 2] = text[end / 2] == QChar(0x5927) ? QChar(0x5c0f) : QChar(0x5927);
    return text;
}

} // namespace talvorin::testsupport
