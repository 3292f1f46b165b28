#pragma once

#include <QByteArray>
#include <QString>

namespace talvorin::config {

// A text file as the program reads it, or why it could not be read.
struct TextFile {
    enum class Refusal {
        None,
        Unopenable,
        // Neither UTF-8, UTF-16 with its mark nor GB18030.
        UnknownEncoding,
        // Control codes no text holds: a binary file.
        NotText,
    };
    Refusal refusal = Refusal::None;
    QString text;
    bool ok() const { return refusal == Refusal::None; }
};

// Decodes the bytes of a text file, whatever the locale: UTF-8 with or
// without its byte-order mark, UTF-16 with its mark, else GB18030 (which
// reads GBK and GB2312). Every line end (CR LF, CR, LF) becomes LF. Refuses
// bytes that hold NUL or other control codes (a binary file) or that none of
// these encodings reads.
TextFile decodeText(const QByteArray &bytes);
// decodeText of a whole file; a file that cannot be opened is refused too.
TextFile readTextFile(const QString &path);

} // namespace talvorin::config
