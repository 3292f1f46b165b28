#include "jobs/settingscheck.h"

#include "config/settingdeclarations.h"
#include "core/controlchars.h"

#include <QUrl>

bool isServiceAddress(const QString &address) {
    if (address.isEmpty() || hasControlCharacter(address) || address.contains(QChar(' ')))
        return false;
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == "https" && !url.host().isEmpty() &&
           url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

std::optional<JobFailure> unusableSetting(const ServiceSettings &settings, Provider provider) {
    AppSettings held;
    held.services = settings;
    for (const SettingDeclaration &setting : settingDeclarations()) {
        if (setting.service != provider)
            continue;
        const QString value = setting.valueIn(held);
        // The detail names the setting only: the value may be a key.
        if (value.trimmed().isEmpty())
            return JobFailure::naming(FailureKind::SettingMissing, setting.key,
                                      std::string("the setting ") + setting.key + " is empty");
        if (setting.kind == SettingKind::Address && !isServiceAddress(value))
            return JobFailure::naming(FailureKind::SettingInvalid, setting.key,
                                      std::string("the setting ") + setting.key +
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
