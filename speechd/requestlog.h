#pragma once

#include "speechd/speechmaker.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <httplib.h>
#include <mutex>

namespace talvorin::speechd {

// Writes every request as one JSON line (method, path, raw target, query
// pairs in order, headers, body) so tests can see exactly what was sent, but
// with every secret given masked as "***". The file is its owner's alone.
class RequestLog {
public:
    RequestLog(QString path, QStringList secrets)
        : path_(std::move(path)), secrets_(std::move(secrets)) {}
    void write(const httplib::Request &request);
    // A second line once a request has been answered: how long it took and,
    // for speech, how long it plays and where each word of its text begins
    // in it, as the speech engine reports (the real services tell neither,
    // so only the log has them).
    void writeServed(const std::string &path, qint64 milliseconds, const Speech *speech);

private:
    void append(const QJsonObject &line);
    QString masked(QString text) const;

    QString path_;
    QStringList secrets_;
    std::mutex mutex_;
};

} // namespace talvorin::speechd
