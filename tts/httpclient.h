#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

// A transport failure: no connection, a TLS refusal, a time-out, a broken
// reply. The message never holds the request address, which may carry keys.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HttpLimits {
    long connectSeconds = 5;
    // Whole exchange; 0 for no overall limit.
    long totalSeconds = 0;
    // Longest wait for reply data once connected; 0 for no such limit.
    long stallSeconds = 0;
};

// A blocking HTTPS POST with certificate verification always on. An empty
// contentType sends the body without any Content-Type header. caFile, when
// set, names a PEM certificate trusted in addition to the system's store.
// Returns the reply body whatever the status code; throws HttpError.
QByteArray httpPost(const QByteArray &url, const QByteArray &body, const QByteArray &contentType,
                    const HttpLimits &limits, const QString &caFile);
