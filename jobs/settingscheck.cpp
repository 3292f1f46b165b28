#include "settingscheck.h"

#include "controlchars.h"

#include <QUrl>

bool isServiceAddress(const QString &address) {
    if (address.isEmpty() || hasControlCharacter(address) || address.contains(QChar(' ')))
        return false;
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == "https" && !url.host().isEmpty() &&
           url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

std::optional<JobFailure> unusableSetting(const ServiceSettings &settings, Provider provider) {
    struct Setting {
        const char *name;
        const QString *value;
        bool address;
    };
    const QList<Setting> needed =
        provider == Provider::Jd
            ? QList<Setting>{{"jd_app_key", &settings.jdAppKey, false},
                             {"jd_secret_key", &settings.jdSecretKey, false},
                             {"jd_tts_endpoint", &settings.jdTtsEndpoint, true}}
            : QList<Setting>{{"baidu_api_key", &settings.baiduApiKey, false},
                             {"baidu_secret_key", &settings.baiduSecretKey, false},
                             {"baidu_token_endpoint", &settings.baiduTokenEndpoint, true},
                             {"baidu_tts_endpoint", &settings.baiduTtsEndpoint, true}};
    for (const Setting &setting : needed) {
        // The detail names the setting only: the value may be a key.
        if (setting.value->trimmed().isEmpty())
            return JobFailure::naming(FailureKind::SettingMissing, setting.name,
                                      std::string("the setting ") + setting.name + " is empty");
        if (setting.address && !isServiceAddress(*setting.value))
            return JobFailure::naming(FailureKind::SettingInvalid, setting.name,
                                      std::string("the setting ") + setting.name +
                                          " is no https address");
    }
    return std::nullopt;
}

void requireServiceSettings(const ServiceSettings &settings, const QList<Provider> &providers) {
    for (Provider provider : providers) {
        if (const std::optional<JobFailure> failure = unusableSetting(settings, provider))
            throw *failure;
    }
}

QList<Provider> servicesOf(const JobInputs &inputs, bool preview) {
    QList<Provider> services;
    const auto add = [&services](const QString &voiceLabel) {
        if (!voiceLabels().contains(voiceLabel))
            return;
        const Provider provider = lookupVoice(voiceLabel).provider;
        if (!services.contains(provider))
            services << provider;
    };
    if (preview || inputs.mode == InputMode::SingleText)
        add(inputs.voiceLabel);
    else
        for (const SegmentRow &row : inputs.segmentRows)
            add(row.voiceLabel);
    return services;
}
