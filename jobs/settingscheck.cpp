/*
 * Decides which providers a request speaks through and whether their settings can be used. A
 * provider list, such as servicesOf gives, goes to requireServiceSettings, which asks
 * unusableSetting about each in turn and throws the first failure. Address settings must also pass
 * isServiceAddress.
 */
#include "jobs/settingscheck.h"

#include "config/settingdeclarations.h"
#include "core/controlchars.h"

#include <QUrl>

namespace talvorin::jobs {

bool isServiceAddress(const QString &address) {
    if (address.isEmpty() || core::hasControlCharacter(address) || address.contains(QChar(' ')))
        return false;
    // Strict parsing refuses malformed text that QUrl's default tolerant mode would repair.
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == "https" && !url.host().isEmpty() &&
           url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

std::optional<core::JobFailure> unusableSetting(const tts::ServiceSettings &settings,
                                                tts::Provider provider) {
    // Declarations read their values from a whole AppSettings, so the services are wrapped in one.
    config::AppSettings held;
    held.services = settings;
    for (const config::SettingDeclaration &setting : config::settingDeclarations()) {
        if (setting.service != provider)
            continue;
        const QString value = setting.valueIn(held);
        // The detail names the setting only: the value may be a key.
        if (value.trimmed().isEmpty())
            return core::JobFailure::naming(core::FailureKind::SettingMissing, setting.key,
                                            std::string("the setting ") + setting.key +
                                                " is empty");
        if (setting.kind == config::SettingKind::Address && !isServiceAddress(value))
            return core::JobFailure::naming(core::FailureKind::SettingInvalid, setting.key,
                                            std::string("the setting ") + setting.key +
                                                " is no https address");
    }
    return std::nullopt;
}

void requireServiceSettings(const tts::ServiceSettings &settings,
                            const QList<tts::Provider> &providers) {
    for (tts::Provider provider : providers) {
        if (const std::optional<core::JobFailure> failure = unusableSetting(settings, provider))
            throw *failure;
    }
}

QList<tts::Provider> servicesOf(const SaveRequest &request) {
    QList<tts::Provider> services;
    // Keeps the order of first use: voices from providers A, B, A give A, B, so A's settings are
    // checked first.
    const auto add = [&services](const tts::SynthVoice &voice) {
        if (!services.contains(voice.provider))
            services << voice.provider;
    };
    // With segments set, the request's own voice adds no provider; only the rows' voices count.
    if (!request.segments)
        add(request.voice);
    for (const SpeechRow &row : request.rows)
        add(row.voice);
    return services;
}

QList<tts::Provider> servicesOf(const PreviewRequest &request) {
    return {request.voice.provider};
}

} // namespace talvorin::jobs
