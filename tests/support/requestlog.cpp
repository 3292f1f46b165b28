/*
 * Filters and decodes logged requests, each a JSON object with path, headers and body. The
 * functions keep the order of the list they are given and change nothing in it.
 */
#include "support/requestlog.h"

#include <QUrl>

namespace talvorin::testsupport {

QList<QJsonObject> onPath(const QList<QJsonObject> &requests, const QString &path) {
    QList<QJsonObject> matching;
    for (const QJsonObject &r : requests) {
        if (r.value("path").toString() == path)
            matching << r;
    }
    return matching;
}

QString formField(const QJsonObject &request, const QString &name) {
    for (const QString &pair : request.value("body").toString().split('&')) {
        // The plus signs become spaces before the percent-decoding, so that an encoded plus (%2B)
        // survives as a plus: "a+b%2Bc" gives "a b+c". The first field of that name wins.
        if (pair.startsWith(name + "="))
            return QUrl::fromPercentEncoding(pair.mid(name.size() + 1).replace('+', ' ').toUtf8());
    }
    return QString();
}

bool hasHeader(const QJsonObject &request, const QString &name) {
    for (const QString &key : request.value("headers").toObject().keys()) {
        // HTTP header names are case-insensitive.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QStringList synthesisTexts(const QList<QJsonObject> &requests) {
    QStringList texts;
    for (const QJsonObject &request : requests) {
        const QString path = request.value("path").toString();
        if (path == "/jdai/tts")
            texts << request.value("body").toString();
        else if (path == "/text2audio")
            texts << formField(request, "tex");
    }
    return texts;
}

} // namespace talvorin::testsupport
