#include "baidurequest.h"

#include "httpclient.h"
#include "synthworkers.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <iostream>

namespace {
const HttpLimits kTokenLimits{5, 10, 0};
const HttpLimits kTtsLimits{5, 0, 5};
const int kTtsAttempts = 3;

bool isJson(const QByteArray &body) {
    QJsonParseError error{};
    QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError;
}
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

QString fetchBaiduToken(const ServiceSettings &settings) {
    const QByteArray reply =
        httpPost((settings.baiduTokenEndpoint + "/oauth/2.0/token").toUtf8(),
                 formEncode(baiduTokenFields(settings)), "application/x-www-form-urlencoded",
                 kTokenLimits, settings.caFile);
    const QJsonDocument doc = QJsonDocument::fromJson(reply);
    const QJsonValue token = doc.object().value("access_token");
    if (!token.isString())
        throw std::runtime_error("Baidu token reply has no access_token");
    return token.toString();
}

bool getbdmp3_api_1(const ServiceSettings &settings, const QString &path, const QString &text,
                    const QString &colory, int spy, int pit) {
    const QString token = fetchBaiduToken(settings);
    const qint64 cuid = QDateTime::currentMSecsSinceEpoch();
    const QByteArray form = formEncode(baiduTtsFields(text, token, cuid, spy, pit, colory));
    const QByteArray url = (settings.baiduTtsEndpoint + "/text2audio").toUtf8();
    for (int attempt = 1; attempt <= kTtsAttempts; ++attempt) {
        try {
            const QByteArray reply = httpPost(url, form, "application/x-www-form-urlencoded",
                                              kTtsLimits, settings.caFile);
            if (!isJson(reply)) {
                savewav(reply, path);
                return true;
            }
            std::cerr << "Baidu synthesis attempt " << attempt << " got an error reply\n";
        } catch (const HttpError &e) {
            std::cerr << "Baidu synthesis attempt " << attempt << ": " << e.what() << '\n';
        }
    }
    return false;
}
