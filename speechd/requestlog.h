#pragma once

#include <QJsonObject>
#include <QString>
#include <httplib.h>
#include <mutex>

// Writes every request as one JSON line (method, path, raw target, query
// pairs in order, headers, body) so tests can see exactly what was sent.
class RequestLog {
public:
    explicit RequestLog(QString path) : path_(std::move(path)) {}
    void write(const httplib::Request &request);
    // A second line once a request has been answered: how long it took and,
    // for speech, how long the speech plays (empty when there was none).
    void writeServed(const std::string &path, qint64 milliseconds, const QString &audioSeconds);

private:
    void append(const QJsonObject &line);

    QString path_;
    std::mutex mutex_;
};
