#include "config/textimport.h"

#include <QFile>
#include <QTextCodec>

namespace talvorin::config {

namespace {

// Decodes with the codec, refusing anything the codec finds invalid.
bool decodeStrictly(const char *codecName, const QByteArray &bytes, QString *text) {
    QTextCodec *codec = QTextCodec::codecForName(codecName);
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    *text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// Control codes no text file holds (tabs, line ends and form feeds aside).
bool looksBinary(const QString &text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f')
            return true;
    }
    return false;
}

TextFile refused(TextFile::Refusal why) {
    return {why, QString()};
}

} // namespace

TextFile decodeText(const QByteArray &bytes) {
    QString text;
    bool decoded = false;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        decoded = decodeStrictly("UTF-8", bytes.mid(3), &text);
    else if (bytes.startsWith("\xFF\xFE"))
        decoded = decodeStrictly("UTF-16LE", bytes.mid(2), &text);
    else if (bytes.startsWith("\xFE\xFF"))
        decoded = decodeStrictly("UTF-16BE", bytes.mid(2), &text);
    else
        decoded = decodeStrictly("UTF-8", bytes, &text) ||
                  // Qt's GB18030 decoder puts U+FFFD where a byte is invalid
                  // instead of counting it.
                  (decodeStrictly("GB18030", bytes, &text) &&
                   !text.contains(QChar::ReplacementCharacter));
    if (!decoded)
        return refused(TextFile::Refusal::UnknownEncoding);
    if (looksBinary(text))
        return refused(TextFile::Refusal::NotText);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return {TextFile::Refusal::None, text};
}

TextFile readTextFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(TextFile::Refusal::Unopenable);
    return decodeText(file.readAll());
}

} // namespace talvorin::config
