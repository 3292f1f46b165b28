#include "speechd/requestlog.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace talvorin::speechd {

void RequestLog::write(const httplib::Request &request) {
    if (path_.isEmpty())
        return;
    QJsonObject headers;
    for (const auto &h : request.headers)
        headers.insert(QString::fromStdString(h.first), QString::fromStdString(h.second));
    QJsonArray query;
    const QString target = QString::fromStdString(request.target);
    const int mark = target.indexOf('?');
    if (mark >= 0) {
        for (const QString &pair : target.mid(mark + 1).split('&')) {
            const int eq = pair.indexOf('=');
            query.append(QJsonArray{QUrl::fromPercentEncoding(pair.left(eq).toUtf8()),
                                    masked(QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8()))});
        }
    }
    const QJsonObject line{
        {"time", QDateTime::currentMSecsSinceEpoch()},
        {"method", QString::fromStdString(request.method)},
        // Which connection carried the request: the client's port.
        {"peerPort", request.remote_port},
        {"path", QString::fromStdString(request.path)},
        {"target", masked(target)},
        {"query", query},
        {"headers", headers},
        {"body",
         masked(QString::fromUtf8(request.body.data(), static_cast<int>(request.body.size())))},
    };
    append(line);
}

void RequestLog::writeServed(const std::string &path, qint64 milliseconds, const Speech *speech) {
    if (path_.isEmpty())
        return;
    QJsonObject line{{"served", QString::fromStdString(path)}, {"ms", milliseconds}};
    if (speech) {
        line.insert("text", speech->text);
        line.insert("audioSeconds", speech->seconds);
        QJsonArray words;
        for (const WordMark &word : speech->words)
            words.append(QJsonArray{word.textPosition, word.seconds});
        line.insert("words", words);
    }
    append(line);
}

QString RequestLog::masked(QString text) const {
    for (const QString &secret : secrets_) {
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("***"));
    }
    return text;
}

void RequestLog::append(const QJsonObject &line) {
    std::lock_guard<std::mutex> lock(mutex_);
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace talvorin::speechd
