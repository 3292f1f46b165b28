#include "requestlog.h"

#include <QUrl>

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
        if (pair.startsWith(name + "="))
            return QUrl::fromPercentEncoding(pair.mid(name.size() + 1).replace('+', ' ').toUtf8());
    }
    return QString();
}

bool hasHeader(const QJsonObject &request, const QString &name) {
    for (const QString &key : request.value("headers").toObject().keys()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
