/*
 * Sends text to Baidu's speech synthesis and saves the audio it answers with, looking after the
 * access token each request carries. getbdmp3_api_1 gets a token from baiduToken, posts the form,
 * lets baiduReplyFailure judge the reply and writes the body only when there is no failure. If the
 * token is refused, forgetBaiduToken drops it and the post is made once more. Kept tokens are
 * shared between threads under tokenMutex. Failures are thrown inside the request; getbdmp3_api_1
 * returns them to its caller, except cancellation and file errors, which it throws on.
 */
#include "tts/baidurequest.h"

#include "core/workfolders.h"
#include "tts/httpclient.h"
#include "tts/refusals.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <mutex>
#include <tuple>
#include <utility>

namespace talvorin::tts {

namespace {
// The values are the seconds for connecting, for the whole request and for a stall, in that order.
const HttpLimits kTokenLimits{5, 10, 0};
// Five seconds without reply data fails an attempt; half a minute in all
// fails one that trickles (less when the request's time is running out).
const HttpLimits kTtsLimits{5, 30, 5};
// err_no for a token the service does not accept; error_code for one that is
// invalid or has expired.
const QStringList kBaiduTokenInvalid{"502", "110", "111"};
// A token is used until this long before the service said it expires.
const qint64 kTokenMarginSeconds = 60;

// The margin is already taken off expires, so a reader only compares it with the current UTC time.
struct KeptToken {
    QString token;
    QDateTime expires;
};

// One token per account, shared by every request of every job until it
// expires or the service refuses it.
std::mutex tokenMutex;
// The table is built on the first call. Callers must hold tokenMutex for as long as they use the
// reference or an iterator into it.
QHash<QString, KeptToken> &keptTokens() {
    static QHash<QString, KeptToken> tokens;
    return tokens;
}

// Changing the address, the key or the secret gives a different account, so a token obtained with
// old settings is not reused. The line breaks keep neighbouring parts from running together, and
// the secret enters only as a hash.
QString accountOf(const ServiceSettings &settings) {
    return settings.baiduTokenEndpoint + '\n' + settings.baiduApiKey + '\n' +
           QString::fromLatin1(QCryptographicHash::hash(settings.baiduSecretKey.toUtf8(),
                                                        QCryptographicHash::Sha256)
                                   .toHex());
}

// The kind alone is not enough: a rejection known only from the HTTP status has a code such as
// "HTTP 401", and a new token is not tried for it.
bool isTokenRefusal(const core::JobFailure &failure) {
    return failure.kind() == core::FailureKind::KeyRejected &&
           kBaiduTokenInvalid.contains(failure.serviceCode());
}

// Whole seconds between 1 and most. With most at 30, 12.7 gives 12, 100 gives 30, and 0.4 is cut
// to 0 and raised to 1, so the limit never becomes zero or negative.
long secondsFor(double secondsLeft, long most) {
    return std::max(1L, std::min(most, static_cast<long>(secondsLeft)));
}
} // namespace

QByteArray formEncode(const FormFields &fields) {
    QByteArray out;
    for (const auto &field : fields) {
        if (!out.isEmpty())
            out += '&';
        out += field.first.toUtf8().toPercentEncoding("", "") + '=';
        // Spaces are left alone by the encoding and then become plus signs. A plus in the text is
        // already %2B by then, so the two cannot be confused: "a b+c~" becomes "a+b%2Bc%7E".
        out += field.second.toUtf8().toPercentEncoding(" ", "~").replace(' ', '+');
    }
    return out;
}

FormFields baiduTokenFields(const ServiceSettings &settings) {
    return {{"grant_type", "client_credentials"},
            {"client_id", settings.baiduApiKey},
            {"client_secret", settings.baiduSecretKey}};
}

// The token is one of the form's fields, so a form built with a refused token cannot be sent
// again; it has to be built anew.
FormFields baiduTtsFields(const QString &text, const QString &token, qint64 cuid, int spd, int pit,
                          const QString &per) {
    return {{"tex", text},
            {"tok", token},
            {"cuid", QString::number(cuid)},
            {"ctp", "1"},
            {"lan", "zh"},
            {"aue", "3"},
            {"vol", "5"},
            {"spd", QString::number(spd)},
            {"pit", QString::number(pit)},
            {"per", per}};
}

QString fetchBaiduToken(const ServiceSettings &settings, const core::CancelFlag *cancel) {
    const HttpReply reply =
        httpPost((settings.baiduTokenEndpoint + "/oauth/2.0/token").toUtf8(),
                 formEncode(baiduTokenFields(settings)), "application/x-www-form-urlencoded",
                 kTokenLimits, settings.caFile, cancel);
    // A body that is not a JSON object yields an empty one, so the token is undefined and the
    // refusal below is thrown.
    const QJsonObject doc = QJsonDocument::fromJson(reply.body).object();
    const QJsonValue token = doc.value("access_token");
    if (token.isString() && !token.toString().isEmpty()) {
        // A missing or unreadable lifetime counts as 0. A lifetime of 3600 keeps the token for
        // 3540 seconds; one of 60 or less makes it expire at once, so it serves this request but
        // is not found by a later one.
        const qint64 lifetime = doc.value("expires_in").toVariant().toLongLong();
        std::lock_guard<std::mutex> lock(tokenMutex);
        keptTokens().insert(
            accountOf(settings),
            {token.toString(), QDateTime::currentDateTimeUtc().addSecs(
                                   std::max<qint64>(0, lifetime - kTokenMarginSeconds))});
        return token.toString();
    }
    throw baiduTokenRefusal(reply);
}

core::JobFailure baiduTokenRefusal(const HttpReply &reply) {
    const QJsonObject doc = QJsonDocument::fromJson(reply.body).object();
    const QString error = doc.value("error").toString();
    // An error named by the service decides over the HTTP status. The status is used only when the
    // body has no error text.
    if (!error.isEmpty())
        return core::JobFailure(core::FailureKind::KeyRejected,
                                "Baidu refused the token request: " + error.toStdString(), error,
                                doc.value("error_description").toString());
    return core::JobFailure(kindOfHttpStatus(reply.status), "Baidu token reply has no access_token",
                            "HTTP " + QString::number(reply.status));
}

QString baiduToken(const ServiceSettings &settings, const core::CancelFlag *cancel) {
    const auto kept = [&settings]() -> std::optional<QString> {
        // The lock covers only the lookup and the copy of the token, never a network call.
        std::lock_guard<std::mutex> lock(tokenMutex);
        const auto found = keptTokens().constFind(accountOf(settings));
        if (found != keptTokens().constEnd() && found->expires > QDateTime::currentDateTimeUtc())
            return found->token;
        return std::nullopt;
    };
    if (const auto token = kept())
        return *token;
    // One fetch at a time: the requests that wait for it take its token.
    static std::mutex fetching;
    // This lock is taken before tokenMutex, never while holding it; the reverse order could
    // deadlock. If the fetch throws, the lock is released and the next waiting request tries for
    // itself.
    std::lock_guard<std::mutex> lock(fetching);
    // Another request may have stored a token while this one waited, so the table is looked at
    // again before fetching.
    if (const auto token = kept())
        return *token;
    return fetchBaiduToken(settings, cancel);
}

void forgetBaiduToken(const ServiceSettings &settings) {
    std::lock_guard<std::mutex> lock(tokenMutex);
    keptTokens().remove(accountOf(settings));
}

std::optional<core::JobFailure> baiduReplyFailure(const HttpReply &reply) {
    // All three are needed: an error may come with status 200, and an audio type with an empty
    // body has nothing to save.
    if (reply.status == 200 && reply.contentType.startsWith("audio/") && !reply.body.isEmpty())
        return std::nullopt;
    const QJsonObject doc = QJsonDocument::fromJson(reply.body).object();
    // Synthesis refusals say err_no; the API gateway's (rate, quota, token)
    // say error_code.
    for (const auto &[codeKey, messageKey] :
         {std::pair<const char *, const char *>{"err_no", "err_msg"},
          {"error_code", "error_msg"}}) {
        if (!doc.contains(codeKey))
            continue;
        // The code decides the kind: 111 gives KeyRejected, which lets the caller renew the token,
        // while 500 gives ServiceError. The HTTP status plays no part here.
        const QString code = QString::number(doc.value(codeKey).toInt());
        core::JobFailure failure(
            kBaiduTokenInvalid.contains(code) ? core::FailureKind::KeyRejected
                                              : core::FailureKind::ServiceError,
            std::string("Baidu synthesis answered ") + codeKey + " " + code.toStdString(), code,
            doc.value(messageKey).toString());
        failure.setRetryAfter(reply.retryAfterSeconds);
        return failure;
    }
    // A 200 that is neither audio nor the service's error JSON (a proxy's
    // page, a cut reply) holds no audio; its status says nothing more.
    if (reply.status == 200)
        return core::JobFailure(core::FailureKind::NoAudio,
                                "Baidu synthesis answered HTTP 200 with " +
                                    reply.contentType.toStdString() + " and no audio");
    core::JobFailure failure(kindOfHttpStatus(reply.status),
                             "Baidu synthesis answered HTTP " + std::to_string(reply.status) +
                                 " with " + reply.contentType.toStdString(),
                             "HTTP " + QString::number(reply.status));
    failure.setRetryAfter(reply.retryAfterSeconds);
    return failure;
}

// Returns nothing once the audio is saved, and otherwise the failure. Cancellation and file errors
// are thrown instead, so a caller must be ready for both.
std::optional<core::JobFailure> getbdmp3_api_1(const ServiceSettings &settings, const QString &path,
                                               const QString &text, const QString &colory, int spy,
                                               int pit, const RequestHooks &hooks) {
    // One cuid for every attempt of the request, as for one token.
    const qint64 cuid = QDateTime::currentMSecsSinceEpoch();
    const QByteArray url = (settings.baiduTtsEndpoint + "/text2audio").toUtf8();
    try {
        sendToService(hooks, "Baidu synthesis", [&](double secondsLeft) {
            const HttpLimits limits{kTtsLimits.connectSeconds,
                                    secondsFor(secondsLeft, kTtsLimits.totalSeconds),
                                    kTtsLimits.stallSeconds};
            // Every call asks for the token again, so the second post picks up the new one after
            // the kept one was forgotten.
            const auto post = [&] {
                const QByteArray form = formEncode(baiduTtsFields(
                    text, baiduToken(settings, hooks.cancel), cuid, spy, pit, colory));
                const HttpReply reply = httpPost(url, form, "application/x-www-form-urlencoded",
                                                 limits, settings.caFile, hooks.cancel);
                return std::make_pair(reply, baiduReplyFailure(reply));
            };
            auto [reply, failure] = post();
            // A kept token the service no longer takes is fetched anew, once.
            if (failure && isTokenRefusal(*failure)) {
                forgetBaiduToken(settings);
                // Both variables are replaced together. If the new token is refused too, that
                // failure is thrown below, so this cannot loop.
                std::tie(reply, failure) = post();
            }
            if (failure)
                throw *failure;
            // Reached only with a reply judged to be audio, so an error body is never written to
            // the path.
            core::savewav(reply.body, path);
        });
    } catch (const core::JobFailure &failure) {
        if (failure.kind() == core::FailureKind::Cancelled ||
            failure.kind() == core::FailureKind::FileError)
            throw;
        return failure;
    }
    return std::nullopt;
}

} // namespace talvorin::tts
