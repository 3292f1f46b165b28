#include "servicetext.h"

#include "textrules.h"

#include <QTextCodec>
#include <string>

namespace {

QTextCodec *gbk() {
    static QTextCodec *codec = QTextCodec::codecForName("GBK");
    return codec;
}

// The code point at position i of the text and how many UTF-16 units it takes.
char32_t codePointAt(const QString &text, int i, int *units) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    }
    *units = 1;
    return text[i].unicode();
}

int codePoints(const QString &text, TextSpan span) {
    int count = 0;
    for (int i = span.from, units = 1; i < span.end(); i += units, ++count)
        codePointAt(text, i, &units);
    return count;
}

// GBK bytes of what Baidu is sent for the text.
int sentGbkBytes(const QString &text) {
    return gbkBytes(gbkEncodable(text));
}

// Where a span of the sent text lies in the written one.
TextSpan writtenSpan(const SpokenForm &form, TextSpan spoken) {
    const int from = form.writtenAt(spoken.from);
    return {from, form.writtenAt(spoken.end()) - from};
}

QList<double> spokenWeights(const SpokenForm &form, TextSpan written) {
    QList<double> weights;
    const double before = form.spokenBefore(written.from);
    for (int at = written.from; at <= written.end(); ++at)
        weights << form.spokenBefore(at) - before;
    return weights;
}

// A request carries at most this many times groupChars, unless one sentence
// is longer.
const int kMostGroupsInARequest = 2;

// A number in [0, 1) that only the sentence's text decides, the same on every
// machine and run (FNV-1a over its UTF-16 units).
double sentenceDraw(const QString &sentence) {
    quint64 hash = 14695981039346656037ULL;
    for (const QChar c : sentence) {
        hash ^= c.unicode();
        hash *= 1099511628211ULL;
    }
    return static_cast<double>(hash >> 11) / static_cast<double>(1ULL << 53);
}

// Whether a request ends after this sentence: a sentence of `chars` ends one
// with the chance chars / groupChars, drawn from its own text. Requests then
// carry about groupChars characters, and their ends depend on no sentence
// before: after an edited sentence, the requests fall as they did.
bool endsRequest(const QString &sentence, int chars, int groupChars) {
    return sentenceDraw(sentence) * groupChars < chars;
}

QList<ServiceRequest> requests(const QString &written, int groupChars,
                               const Pronunciations &pronunciations, int maxBytes,
                               int (*byteCount)(const QString &),
                               QString (*sent)(const QString &)) {
    const SpokenForm form = pronunciations.spokenForm(written);
    const QString &text = form.text();
    QList<TextSpan> groups;
    // A text within the size goes whole: it is its own request before and
    // after any edit, and a join of pieces would cost more than it saves.
    const bool whole = codePointCount(text) <= groupChars;
    bool groupEnded = true;
    for (const TextSpan &sentence : sentenceSpans(text)) {
        const bool fits = !groupEnded && codePoints(text, {groups.last().from,
                                                           sentence.end() - groups.last().from}) <=
                                             kMostGroupsInARequest * groupChars;
        if (fits)
            groups.last().length = sentence.end() - groups.last().from;
        else
            groups << sentence;
        groupEnded = !whole && endsRequest(text.mid(sentence.from, sentence.length),
                                           codePoints(text, sentence), groupChars);
    }
    // A request with nothing to speak is refused by both services (and paid
    // for by neither): it is never sent.
    QList<ServiceRequest> spoken;
    for (const TextSpan &group : groups) {
        for (const TextSpan &span : limitSpans(text, group, maxBytes, byteCount)) {
            ServiceRequest request{
                writtenSpan(form, span), sent(text.mid(span.from, span.length)), {}};
            if (!hasSpeakableText(request.text))
                continue;
            if (text != written)
                request.spokenWeights = spokenWeights(form, request.span);
            spoken << request;
        }
    }
    return spoken;
}

QString asTyped(const QString &text) {
    return text;
}

} // namespace

int utf8Bytes(const QString &text) {
    return text.toUtf8().size();
}

int gbkBytes(const QString &text) {
    return gbk()->fromUnicode(text).size();
}

QString gbkEncodable(const QString &text) {
    QString kept;
    for (char32_t c : text.toStdU32String()) {
        const QString one = QString::fromStdU32String(std::u32string(1, c));
        if (gbk()->canEncode(one))
            kept += one;
    }
    return kept;
}

QList<TextSpan> sentenceSpans(const QString &text) {
    QList<TextSpan> sentences;
    int from = 0;
    int i = 0;
    while (i < text.size()) {
        const bool ellipsis =
            text[i] == QChar(0x2026) && i + 1 < text.size() && text[i + 1] == QChar(0x2026);
        if (!isSentenceEnd(text[i].unicode()) && !ellipsis && text[i] != '\n') {
            ++i;
            continue;
        }
        while (i < text.size() && (isSentenceEnd(text[i].unicode()) || text[i] == QChar(0x2026)))
            ++i;
        while (i < text.size() && isClosingQuote(text[i].unicode()))
            ++i;
        // A line break itself ends the sentence, with any white space after it.
        if (i < text.size() && text[i] == '\n')
            ++i;
        while (i < text.size() && text[i].isSpace())
            ++i;
        sentences << TextSpan{from, i - from};
        from = i;
    }
    if (from < text.size())
        sentences << TextSpan{from, static_cast<int>(text.size()) - from};
    return sentences;
}

QList<TextSpan> limitSpans(const QString &text, TextSpan span, int maxBytes,
                           int (*byteCount)(const QString &)) {
    if (byteCount(text.mid(span.from, span.length)) <= maxBytes)
        return {span};
    QList<TextSpan> pieces;
    int from = span.from;
    while (from < span.end()) {
        // The longest prefix that fits, and its last separator and white space.
        int fits = from, separatorEnd = 0, spaceEnd = 0, bytes = 0;
        for (int units = 1; fits < span.end(); fits += units) {
            const char32_t c = codePointAt(text, fits, &units);
            const int next = byteCount(text.mid(fits, units));
            if (bytes + next > maxBytes)
                break;
            bytes += next;
            if (isClauseSeparator(c))
                separatorEnd = fits + units;
            else if (QChar::isSpace(c))
                spaceEnd = fits + units;
        }
        int end = fits;
        if (fits < span.end())
            end = separatorEnd > 0 ? separatorEnd : spaceEnd > 0 ? spaceEnd : fits;
        // A single character wider than the limit still goes out alone.
        if (end == from) {
            int units = 1;
            codePointAt(text, from, &units);
            end = from + units;
        }
        pieces << TextSpan{from, end - from};
        from = end;
    }
    return pieces;
}

QList<ServiceRequest> jdRequests(const QString &text, int groupChars,
                                 const Pronunciations &pronunciations) {
    return requests(text, groupChars, pronunciations, kJdMaxTextBytes, utf8Bytes, asTyped);
}

QList<ServiceRequest> baiduRequests(const QString &text, int groupChars,
                                    const Pronunciations &pronunciations) {
    return requests(text, groupChars, pronunciations, kBaiduMaxTextBytes, sentGbkBytes,
                    gbkEncodable);
}
