#pragma once

#include "core/jobfailure.h"

#include <QByteArray>
#include <QString>

namespace talvorin::core {
class CancelFlag;
}

namespace talvorin::tts {

// A transport failure: no connection, a TLS refusal, a time-out, a broken or
// cancelled exchange. The message never holds the request address, which may
// carry keys.
class HttpError : public core::JobFailure {
public:
    using core::JobFailure::JobFailure;
};

struct HttpLimits {
    long connectSeconds = 5;
    // Whole exchange; every request has one, so nothing waits for ever.
    long totalSeconds = 30;
    // Longest wait for reply data once the body has gone out; 0 for no such limit.
    long stallSeconds = 0;
};

struct HttpReply {
    long status = 0;
    QByteArray contentType;
    QByteArray body;
    // The reply's Retry-After in seconds (a busy service's request to wait);
    // 0 when it sent none.
    double retryAfterSeconds = 0;
};

// A blocking HTTPS POST with certificate verification always on. An empty
// contentType sends the body without any Content-Type header. caFile, when
// set, names a PEM certificate trusted in addition to the system's store. A
// set cancel flag aborts the exchange. Throws HttpError.
[[nodiscard]] HttpReply httpPost(const QByteArray &url, const QByteArray &body,
                                 const QByteArray &contentType, const HttpLimits &limits,
                                 const QString &caFile, const core::CancelFlag *cancel = nullptr);

} // namespace talvorin::tts
