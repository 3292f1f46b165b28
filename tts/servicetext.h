#pragma once

#include "core/pronunciations.h"
#include "core/textrules.h"

#include <QList>
#include <QString>
#include <functional>

namespace talvorin::tts {

// JD's synthesis takes at most 1024 bytes of UTF-8 text per request (the
// text-length limit in JD's speech-synthesis API documentation).
constexpr int kJdMaxTextBytes = 1024;
// Baidu's tex must be under 1024 bytes in GBK (the tex parameter of Baidu's
// short-text synthesis REST API documentation).
constexpr int kBaiduMaxTextBytes = 1023;

int utf8Bytes(const QString &text);
int gbkBytes(const QString &text);
// Leaves out what GBK cannot carry (emoji, some symbols): Baidu refuses a
// text holding such characters as a whole.
QString gbkEncodable(const QString &text);

// A stretch of a text in UTF-16 positions, [from, from + length).
struct TextSpan {
    int from = 0;
    int length = 0;
    int end() const { return from + length; }
    bool operator==(const TextSpan &other) const {
        return from == other.from && length == other.length;
    }
};

// The sentences of the text, in order and covering all of it: each ends after
// 。！？!? or …… with the closing quotes and white space after them, or after a
// line break.
QList<TextSpan> sentenceSpans(const QString &text);

// Cuts the span into pieces of at most maxBytes each (as byteCount measures
// them): after the last sentence separator that keeps a piece within the
// limit, else after the last white space, else at the limit itself, never
// inside a character. A span within the limit stays whole.
QList<TextSpan> limitSpans(const QString &text, TextSpan span, int maxBytes,
                           int (*byteCount)(const QString &));

// One request of a chunk or segment: where its text lies as written, and what
// is sent.
struct ServiceRequest {
    TextSpan span;
    QString text;
    // Spoken characters of the sent text before each written position of the
    // span, from its start (span.length + 1 values); empty when the span is
    // sent as written.
    QList<double> spokenWeights;
};

// Whether a request of this text (as sent) was answered before and is kept.
using KnownRequest = std::function<bool(const QString &sent)>;

// The requests one chunk or segment takes at each service: the text read
// through the dictionary, then whole sentences of one line grouped into
// requests. Stretches that were requested before (known) go as they went;
// what is new around them goes as one request a line where it fits in twice
// groupChars, so that an edit sends its own request only, whatever it does to
// the text's length. A text with nothing known goes whole within groupChars;
// over it, its lines are grouped into requests of about groupChars
// characters (never over twice that, but a longer sentence goes alone), each
// sentence's own text deciding whether a request ends after it. Each request is
// cut further to fit the service's limit, all on the text as sent, and sent
// without the white space around it. Requests with nothing to speak are left
// out: a text without any gives none.
QList<ServiceRequest> jdRequests(const QString &text, int groupChars,
                                 const core::Pronunciations &pronunciations = {},
                                 const KnownRequest &known = {});
QList<ServiceRequest> baiduRequests(const QString &text, int groupChars,
                                    const core::Pronunciations &pronunciations = {},
                                    const KnownRequest &known = {});

} // namespace talvorin::tts
