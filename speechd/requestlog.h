#pragma once

#include <QString>
#include <httplib.h>
#include <mutex>

// Writes every request as one JSON line (method, path, raw target, query
// pairs in order, headers, body) so tests can see exactly what was sent.
class RequestLog {
public:
    explicit RequestLog(QString path) : path_(std::move(path)) {}
    void write(const httplib::Request &request);

private:
    QString path_;
    std::mutex mutex_;
};
