#include "servicetext.h"

#include <QTextCodec>
#include <string>

namespace {

QTextCodec *gbk() {
    static QTextCodec *codec = QTextCodec::codecForName("GBK");
    return codec;
}

bool isSentenceSeparator(char32_t c) {
    static const std::u32string separators = U"。！？；，、.!?;,";
    return separators.find(c) != std::u32string::npos;
}

bool isWhiteSpace(char32_t c) {
    return QChar::isSpace(c);
}

// The longest prefix (in code points) of s from `from` that fits maxBytes.
size_t fittingLength(const std::u32string &s, size_t from, int maxBytes,
                     int (*byteCount)(const QString &)) {
    size_t length = 0;
    int bytes = 0;
    while (from + length < s.size()) {
        const int next = byteCount(QString::fromStdU32String(s.substr(from + length, 1)));
        if (bytes + next > maxBytes)
            break;
        bytes += next;
        ++length;
    }
    return length;
}

// Where the piece that starts at `from` and may hold `fits` code points ends.
size_t cutLength(const std::u32string &s, size_t from, size_t fits) {
    for (size_t k = fits; k > 0; --k) {
        if (isSentenceSeparator(s[from + k - 1]))
            return k;
    }
    for (size_t k = fits; k > 0; --k) {
        if (isWhiteSpace(s[from + k - 1]))
            return k;
    }
    // A single character wider than the limit still goes out alone.
    return fits > 0 ? fits : 1;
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

bool hasSpeakableText(const QString &text) {
    for (char32_t c : text.toStdU32String()) {
        if (QChar::isLetterOrNumber(c))
            return true;
    }
    return false;
}

QStringList splitForRequests(const QString &text, int maxBytes, int (*byteCount)(const QString &)) {
    if (byteCount(text) <= maxBytes)
        return {text};
    const std::u32string s = text.toStdU32String();
    QStringList pieces;
    size_t from = 0;
    while (from < s.size()) {
        const size_t rest = s.size() - from;
        const size_t fits = fittingLength(s, from, maxBytes, byteCount);
        const size_t length = fits == rest ? rest : cutLength(s, from, fits);
        pieces << QString::fromStdU32String(s.substr(from, length));
        from += length;
    }
    QStringList spoken;
    for (const QString &piece : pieces) {
        if (hasSpeakableText(piece))
            spoken << piece;
    }
    return spoken.isEmpty() ? pieces : spoken;
}

QStringList jdRequestTexts(const QString &text) {
    return splitForRequests(text, kJdMaxTextBytes, utf8Bytes);
}

QStringList baiduRequestTexts(const QString &text) {
    return splitForRequests(gbkEncodable(text), kBaiduMaxTextBytes, gbkBytes);
}
