#include "baidurequest.h"

#include "httpclient.h"
#include "workfolders.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const HttpLimits kTokenLimits{5, 10, 0};
// Five seconds without reply data fails an attempt; half a minute in all
// fails one that trickles.
const HttpLimits kTtsLimits{5, 30, 5};
const int kTtsAttempts = 3;
// err_no for a token the service does not accept.
const QString kBaiduTokenInvalid = QStringLiteral("502");
} // namespace

QByteArray formEncode(const FormFields &fields) {
    QByteArray out;
    for (const auto &field : fields) {
        if (!out.isEmpty())
            out += '&';
        out += field.first.toUtf8().toPercentEncoding("", "") + '=';
        out += field.second.toUtf8().toPercentEncoding(" ", "~").replace(' ', '+');
    }
    return out;
}

FormFields baiduTokenFields(const ServiceSettings &settings) {
    return {{"grant_type", "client_credentials"},
            {"client_id", settings.baiduApiKey},
            {"client_secret", settings.baiduSecretKey}};
}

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

QString fetchBaiduToken(const ServiceSettings &settings, const CancelFlag *cancel) {
    const HttpReply reply =
        httpPost((settings.baiduTokenEndpoint + "/oauth/2.0/token").toUtf8(),
                 formEncode(baiduTokenFields(settings)), "application/x-www-form-urlencoded",
                 kTokenLimits, settings.caFile, cancel);
    const QJsonObject doc = QJsonDocument::fromJson(reply.body).object();
    const QJsonValue token = doc.value("access_token");
    if (token.isString() && !token.toString().isEmpty())
        return token.toString();
    const QString error = doc.value("error").toString();
    if (!error.isEmpty())
        throw JobFailure(FailureKind::KeyRejected,
                         "Baidu refused the token request: " + error.toStdString(), error,
                         doc.value("error_description").toString());
    throw JobFailure(FailureKind::ServiceError, "Baidu token reply has no access_token",
                     "HTTP " + QString::number(reply.status));
}

std::optional<JobFailure> baiduReplyFailure(const HttpReply &reply) {
    if (reply.status == 200 && reply.contentType.startsWith("audio/") && !reply.body.isEmpty())
        return std::nullopt;
    const QJsonObject doc = QJsonDocument::fromJson(reply.body).object();
    if (doc.contains("err_no")) {
        const QString code = QString::number(doc.value("err_no").toInt());
        return JobFailure(code == kBaiduTokenInvalid ? FailureKind::KeyRejected
                                                     : FailureKind::ServiceError,
                          "Baidu synthesis answered err_no " + code.toStdString(), code,
                          doc.value("err_msg").toString());
    }
    // A 200 that is neither audio nor the service's error JSON (a proxy's
    // page, a cut reply) holds no audio; its status says nothing more.
    if (reply.status == 200)
        return JobFailure(FailureKind::NoAudio, "Baidu synthesis answered HTTP 200 with " +
                                                    reply.contentType.toStdString() +
                                                    " and no audio");
    return JobFailure(FailureKind::ServiceError,
                      "Baidu synthesis answered HTTP " + std::to_string(reply.status) + " with " +
                          reply.contentType.toStdString(),
                      "HTTP " + QString::number(reply.status));
}

std::optional<JobFailure> getbdmp3_api_1(const ServiceSettings &settings, const QString &path,
                                         const QString &text, const QString &colory, int spy,
                                         int pit, const CancelFlag *cancel,
                                         const std::function<void(const std::string &)> &log) {
    const QString token = fetchBaiduToken(settings, cancel);
    const qint64 cuid = QDateTime::currentMSecsSinceEpoch();
    const QByteArray form = formEncode(baiduTtsFields(text, token, cuid, spy, pit, colory));
    const QByteArray url = (settings.baiduTtsEndpoint + "/text2audio").toUtf8();
    std::optional<JobFailure> failure;
    for (int attempt = 1; attempt <= kTtsAttempts; ++attempt) {
        // A failed attempt is absorbed here: the next one follows at once, and
        // only the last failure is handed back.
        try {
            const HttpReply reply = httpPost(url, form, "application/x-www-form-urlencoded",
                                             kTtsLimits, settings.caFile, cancel);
            failure = baiduReplyFailure(reply);
            if (!failure) {
                savewav(reply.body, path);
                return std::nullopt;
            }
        } catch (const HttpError &e) {
            if (e.kind() == FailureKind::Cancelled)
                throw;
            failure = e;
        }
        if (log)
            log("Baidu synthesis attempt " + std::to_string(attempt) +
                " failed: " + failure->what());
    }
    return failure;
}
