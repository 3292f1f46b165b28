#pragma once

#include <QString>
#include <QStringList>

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
// True when the text has a letter or a digit to speak, not only separators,
// symbols and white space.
bool hasSpeakableText(const QString &text);

// Cuts a text into pieces of at most maxBytes each (as byteCount measures
// them): after the last sentence separator that keeps a piece within the
// limit, else after the last white space, else at the limit itself, never
// inside a character. Pieces with nothing to speak are left out, unless no
// piece has anything to speak. A text within the limit is one piece.
QStringList splitForRequests(const QString &text, int maxBytes, int (*byteCount)(const QString &));

// The requests that one chunk or segment takes at each service.
QStringList jdRequestTexts(const QString &text);
QStringList baiduRequestTexts(const QString &text);
