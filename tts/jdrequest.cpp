/*
 * Sends one text to the JD speech gateway and turns the JSON reply into audio bytes. The
 * parameters, a time stamp and a signature travel in the query, while the text is the POST body.
 * The address is first built as plain text and percent-encoded as a whole just before sending. The
 * reply then passes a fixed series of checks, each with its own JobFailure, before the audio is
 * decoded.
 */
#include "tts/jdrequest.h"

#include "tts/httpclient.h"
#include "tts/refusals.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <uuid/uuid.h>

namespace talvorin::tts {

namespace {
// A JD chunk holds up to a few hundred characters; the service answers such a
// request in seconds, so half a minute leaves a wide margin without letting a
// hung exchange hold a worker for long.
const HttpLimits kJdLimits{5, 30, 0};
// The gateway's code for an accepted request, and for a key or signature it refused.
const QString kJdGatewayOk = QStringLiteral("10000");
const QString kJdInvalidSign = QStringLiteral("10047");

// Codes come as strings or numbers; either reads as its decimal text.
QString jsonText(const QJsonValue &value) {
    // A missing value gives an empty string, which the callers read as "no code sent".
    return value.isDouble() ? QString::number(value.toInt()) : value.toString();
}

// "%" passes, so an escape already in the address is not encoded twice. Blanks, quotes, braces and
// bytes above 127 do not pass.
bool mayStandInQuery(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArray("-._~!$&'()*+,;=:@/?%").contains(c);
}
} // namespace

JdStamp JdStamp::now() {
    return {QDateTime::currentMSecsSinceEpoch(), uuidV1()};
}

QString uuidV1() {
    uuid_t id;
    uuid_generate_time(id);
    // 36 characters of UUID text and the closing NUL.
    char text[37];
    uuid_unparse_lower(id, text);
    return QString::fromLatin1(text);
}

// The MD5 of the key followed directly by the decimal timestamp, as 32 lower-case hex digits.
QString getsign(const QString &secretKey, qint64 timestamp) {
    const QByteArray input = secretKey.toUtf8() + QByteArray::number(timestamp);
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Md5).toHex());
}

// Both values go in without quotes, so they must be valid JSON as they stand: "1.5" and "0" give
// "sp":1.5,"tim":0. The two-argument arg() fills both places in one pass, so a "%2" inside sp is
// not replaced.
QString jdProperty(const QString &sp, const QString &speaker) {
    return QStringLiteral("{\"platform\":\"Windows\",\"version\":\"0.0.0.1\",\"parameters\":"
                          "{\"aue\":3,\"vol\":\"10.0\",\"sr\":24000,\"sp\":%1,\"tim\":%2,"
                          "\"tte\":1}}")
        .arg(sp, speaker);
}

QString makeparam(const ServiceSettings &settings, const QString &spy, const QString &colory,
                  const JdStamp &stamp) {
    // The query's timestamp and the signed one must be the same number, so both come from the one
    // stamp.
    const QString t = QString::number(stamp.timestamp);
    const QList<QPair<QString, QString>> pairs{
        {"Service-Type", "synthesis"},
        {"Request-Id", stamp.requestId},
        {"Sequence-Id", "-1"},
        {"Protocol", "1"},
        {"Net-State", "2"},
        {"Applicator", "1"},
        {"Property", jdProperty(spy, colory)},
        {"appkey", settings.jdAppKey},
        {"timestamp", t},
        {"sign", getsign(settings.jdSecretKey, stamp.timestamp)},
    };
    QStringList joined;
    for (const auto &p : pairs)
        joined << p.first + "=" + p.second;
    return settings.jdTtsEndpoint + "/jdai/tts?" + joined.join('&');
}

// Works on UTF-8 bytes, so "{" becomes %7B and "é" becomes %C3%A9. The cast keeps bytes above 127
// from turning negative, and the padding makes byte 10 "%0A" rather than "%A".
QByteArray encodeForWire(const QString &address) {
    QByteArray out;
    for (const char c : address.toUtf8()) {
        if (mayStandInQuery(c))
            out += c;
        else
            out += '%' + QByteArray::number(static_cast<unsigned char>(c), 16)
                             .rightJustified(2, '0')
                             .toUpper();
    }
    return out;
}

QByteArray requestJdAudio(const ServiceSettings &settings, const QString &text, const QString &sp,
                          const QString &speaker, const core::CancelFlag *cancel,
                          long totalSeconds) {
    // A new stamp for each call gives a repeated request its own id, time and signature.
    const QString address = makeparam(settings, sp, speaker, JdStamp::now());
    // Clamps the caller's limit to 1 to 30 seconds: 90 becomes 30, 12 stays, 0 becomes 1. The
    // floor matters because libcurl takes a time-out of 0 as no limit.
    const HttpLimits limits{kJdLimits.connectSeconds,
                            std::max(1L, std::min(kJdLimits.totalSeconds, totalSeconds)),
                            kJdLimits.stallSeconds};
    const HttpReply reply = httpPost(encodeForWire(address), text.toUtf8(), QByteArray(), limits,
                                     settings.caFile, cancel);
    try {
        return jdAudioFromReply(reply.status, reply.body);
    } catch (core::JobFailure &failure) {
        // The parser sees only status and body, so the wait the service asked for is added here.
        // Transport errors from httpPost arise outside this try and pass unchanged.
        failure.setRetryAfter(reply.retryAfterSeconds);
        throw;
    }
}

QByteArray jdAudioFromReply(long httpStatus, const QByteArray &body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // A body that is not a JSON object gives an empty object here, and so an empty code.
    const QJsonObject top = doc.object();
    const QString code = jsonText(top.value("code"));
    // Only a 200 carries audio; a failed request's own code says more than
    // its HTTP status where its body has one.
    const bool gatewayRefused = !code.isEmpty() && code != kJdGatewayOk;
    // HTTP 502 with an HTML body ends here, as does HTTP 500 with code 10000. HTTP 401 with code
    // 10047 goes on and is reported as KeyRejected.
    if (httpStatus != 200 && !gatewayRefused)
        throw core::JobFailure(kindOfHttpStatus(httpStatus),
                               "JD answered HTTP " + std::to_string(httpStatus),
                               "HTTP " + QString::number(httpStatus));
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw core::JobFailure(core::FailureKind::ServiceError, "JD reply is not JSON");
    if (gatewayRefused) {
        const QString msg = top.value("msg").toString();
        throw core::JobFailure(code == kJdInvalidSign ? core::FailureKind::KeyRejected
                                                      : core::FailureKind::ServiceError,
                               "JD refused the request with code " + code.toStdString(), code, msg);
    }
    // A missing result reads as an empty object: its status is empty, which passes, and the audio
    // check below then reports NoAudio.
    const QJsonObject result = top.value("result").toObject();
    const QString status = jsonText(result.value("status"));
    if (!status.isEmpty() && status != "0") {
        throw core::JobFailure(core::FailureKind::ServiceError,
                               "JD synthesis failed with status " + status.toStdString(), status,
                               result.value("message").toString());
    }
    const QJsonValue audio = result.value("audio");
    if (!audio.isString())
        throw core::JobFailure(core::FailureKind::NoAudio, "JD reply has no result.audio");
    // Without the abort option, invalid characters would be skipped and damaged audio returned as
    // if it were whole.
    const auto decoded = QByteArray::fromBase64Encoding(audio.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw core::JobFailure(core::FailureKind::NoAudio, "JD audio is not valid Base64");
    // An empty string is valid Base64, so it gets past the decoding check and needs its own.
    if (decoded.decoded.isEmpty())
        throw core::JobFailure(core::FailureKind::NoAudio, "JD audio is empty");
    return *decoded;
}

} // namespace talvorin::tts
