#pragma once

#include <QByteArray>
#include <QString>

namespace talvorin::config {

// A text file as the program reads it, or why it could not be read.
struct TextFile {
    bool ok = false;
    QString text;
    // Plain Chinese for the status bar (or the command line) when not ok.
    QString problem;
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
