#include "tts/servicetext.h"

#include "core/textrules.h"

#include <QPair>
#include <QTextCodec>
#include <string>
#include <vector>

namespace talvorin::tts {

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
TextSpan writtenSpan(const core::SpokenForm &form, TextSpan spoken) {
    const int from = form.writtenAt(spoken.from);
    return {from, form.writtenAt(spoken.end()) - from};
}

QList<double> spokenWeights(const core::SpokenForm &form, TextSpan written) {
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

// How a text is cut into requests at one service.
struct RequestRule {
    int groupChars;
    int maxBytes;
    int (*byteCount)(const QString &);
    QString (*sent)(const QString &);
    const KnownRequest &known;
};

// The sentences [from, to) grouped by their own texts into requests of about
// groupChars characters.
QList<TextSpan> drawnGroups(const QString &text, const QList<TextSpan> &sentences, int from, int to,
                            int groupChars) {
    QList<TextSpan> groups;
    bool groupEnded = true;
    for (int i = from; i < to; ++i) {
        const TextSpan &sentence = sentences[i];
        const bool fits = !groupEnded && codePoints(text, {groups.last().from,
                                                           sentence.end() - groups.last().from}) <=
                                             kMostGroupsInARequest * groupChars;
        if (fits)
            groups.last().length = sentence.end() - groups.last().from;
        else
            groups << sentence;
        groupEnded = endsRequest(text.mid(sentence.from, sentence.length),
                                 codePoints(text, sentence), groupChars);
    }
    return groups;
}

// What is sent for a stretch of the text: as the service takes it, without
// the white space around it (the line breaks a chunk starts or ends with say
// nothing, and a line added after the last must not make a request new).
QString sentText(const QString &piece, const RequestRule &rule) {
    return rule.sent(piece).trimmed();
}

TextSpan spanOf(const QList<TextSpan> &sentences, int from, int to) {
    return {sentences[from].from, sentences[to - 1].end() - sentences[from].from};
}

// The stretches of one line's sentences [from, to) that went as one request
// before, chosen to cover as much of it as they can, in order.
QList<TextSpan> knownStretches(const QString &text, const QList<TextSpan> &sentences, int from,
                               int to, const RequestRule &rule) {
    if (!rule.known)
        return {};
    // covered[i]: the most characters known stretches cover from sentence i on,
    // and the end of the stretch that starts there (i itself for none).
    const int count = to - from;
    std::vector<int> covered(count + 1, 0), end(count + 1, 0);
    for (int i = count - 1; i >= 0; --i) {
        covered[i] = covered[i + 1];
        end[i] = i;
        for (int j = i + 1; j <= count; ++j) {
            const TextSpan span = spanOf(sentences, from + i, from + j);
            const QString piece = text.mid(span.from, span.length);
            // No longer stretch can have gone as one request.
            if (rule.byteCount(piece) > rule.maxBytes)
                break;
            const int gain = span.length + covered[j];
            if (gain > covered[i] && rule.known(sentText(piece, rule))) {
                covered[i] = gain;
                end[i] = j;
            }
        }
    }
    QList<TextSpan> stretches;
    for (int i = 0; i < count;) {
        if (end[i] == i) {
            ++i;
            continue;
        }
        stretches << spanOf(sentences, from + i, from + end[i]);
        i = end[i];
    }
    return stretches;
}

// The requests of one line's sentences [from, to): its known stretches as
// they went, and between them what is new. On a text that was requested
// before (merge), what is new between two known stretches goes as one
// request where it fits; otherwise it is drawn into groups.
QList<TextSpan> lineGroups(const QString &text, const QList<TextSpan> &sentences, int from, int to,
                           const QList<TextSpan> &known, bool merge, int groupChars) {
    QList<TextSpan> groups;
    int next = from;
    const auto addNew = [&](int upTo) {
        if (next == upTo)
            return;
        const TextSpan span = spanOf(sentences, next, upTo);
        if (merge && codePoints(text, span) <= kMostGroupsInARequest * groupChars)
            groups << span;
        else
            groups << drawnGroups(text, sentences, next, upTo, groupChars);
    };
    for (const TextSpan &stretch : known) {
        int first = next;
        while (sentences[first].from < stretch.from)
            ++first;
        addNew(first);
        groups << stretch;
        while (next < to && sentences[next].from < stretch.end())
            ++next;
    }
    addNew(to);
    return groups;
}

QList<ServiceRequest> requests(const QString &written, const core::Pronunciations &pronunciations,
                               const RequestRule &rule) {
    const core::SpokenForm form = pronunciations.spokenForm(written);
    const QString &text = form.text();
    const QList<TextSpan> sentences = sentenceSpans(text);
    // Requests never reach over a line break: a chunk's cuts, which fall at
    // line breaks, then never split one.
    QList<QPair<int, int>> lines;
    for (int from = 0, i = 0; i < sentences.size(); ++i) {
        const bool lineEnds = text.mid(sentences[i].from, sentences[i].length).contains('\n');
        if (lineEnds || i + 1 == sentences.size()) {
            lines << qMakePair(from, i + 1);
            from = i + 1;
        }
    }
    QList<QList<TextSpan>> known;
    bool anyKnown = false;
    for (const auto &[from, to] : lines) {
        known << knownStretches(text, sentences, from, to, rule);
        anyKnown = anyKnown || !known.last().isEmpty();
    }
    QList<TextSpan> groups;
    if (!anyKnown && core::codePointCount(text) <= rule.groupChars) {
        // A new text within the size goes whole: a join of pieces would cost
        // more than it saves.
        if (!text.isEmpty())
            groups << TextSpan{0, static_cast<int>(text.size())};
    } else {
        for (int k = 0; k < lines.size(); ++k)
            groups << lineGroups(text, sentences, lines[k].first, lines[k].second, known[k],
                                 anyKnown, rule.groupChars);
    }
    // A request with nothing to speak is refused by both services (and paid
    // for by neither): it is never sent.
    QList<ServiceRequest> spoken;
    for (const TextSpan &group : groups) {
        for (const TextSpan &span : limitSpans(text, group, rule.maxBytes, rule.byteCount)) {
            ServiceRequest request{
                writtenSpan(form, span), sentText(text.mid(span.from, span.length), rule), {}};
            if (!core::hasSpeakableText(request.text))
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
        if (!core::isSentenceEnd(text[i].unicode()) && !ellipsis && text[i] != '\n') {
            ++i;
            continue;
        }
        while (i < text.size() &&
               (core::isSentenceEnd(text[i].unicode()) || text[i] == QChar(0x2026)))
            ++i;
        while (i < text.size() && core::isClosingQuote(text[i].unicode()))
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
            if (core::isClauseSeparator(c))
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
                                 const core::Pronunciations &pronunciations,
                                 const KnownRequest &known) {
    return requests(text, pronunciations, {groupChars, kJdMaxTextBytes, utf8Bytes, asTyped, known});
}

QList<ServiceRequest> baiduRequests(const QString &text, int groupChars,
                                    const core::Pronunciations &pronunciations,
                                    const KnownRequest &known) {
    return requests(text, pronunciations,
                    {groupChars, kBaiduMaxTextBytes, sentGbkBytes, gbkEncodable, known});
}

} // namespace talvorin::tts
