#pragma once

#include "tts/servicesettings.h"

#include <QByteArray>
#include <QString>

namespace talvorin::core {
class CancelFlag;
}

namespace talvorin::tts {

// The moment and the identity of one JD request: the timestamp that is
// signed and sent, and the version-1 UUID that names the request.
struct JdStamp {
    qint64 timestamp;
    QString requestId;
    static JdStamp now();
};

// A version-1 (time-based) UUID in lower case: JD's Request-Id.
QString uuidV1();
// JD's signature: the lower-case hex MD5 of the secret key followed by the
// timestamp in decimal.
QString getsign(const QString &secretKey, qint64 timestamp);
// The Property JSON with sp and speaker inserted unquoted, as JSON numbers.
QString jdProperty(const QString &sp, const QString &speaker);
// The complete JD address, unescaped: the speed spy (JD's sp) and the
// speaker colory (JD's tim) in its Property, signed for the stamp.
QString makeparam(const ServiceSettings &settings, const QString &spy, const QString &colory,
                  const JdStamp &stamp);
// Percent-encodes what may not stand in a URI query (UTF-8, upper-case hex).
QByteArray encodeForWire(const QString &address);

// One JD synthesis exchange of at most totalSeconds (and half a minute):
// posts the text and returns the decoded MP3 bytes. Throws JobFailure
// (HttpError for transport failures, with the reply's Retry-After) on any
// failure.
[[nodiscard]] QByteArray requestJdAudio(const ServiceSettings &settings, const QString &text,
                                        const QString &sp, const QString &speaker,
                                        const core::CancelFlag *cancel = nullptr,
                                        long totalSeconds = 30);
// The MP3 bytes of a JD reply; throws JobFailure with the service's own code
// and message when it holds no audio, or "HTTP N" for any other status than 200.
[[nodiscard]] QByteArray jdAudioFromReply(long httpStatus, const QByteArray &body);

} // namespace talvorin::tts
