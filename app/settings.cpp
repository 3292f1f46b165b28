#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

struct Key {
    const char *name;
    bool required;
};

const Key kKeys[] = {
    {"jd_app_key", true},         {"jd_secret_key", true},     {"jd_tts_endpoint", true},
    {"baidu_api_key", true},      {"baidu_secret_key", true},  {"baidu_token_endpoint", true},
    {"baidu_tts_endpoint", true}, {"more_software_url", true}, {"ca_file", false},
};

void createTemplate(const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Restrict before any byte is written: the file is meant to hold keys.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray text = "[General]\n";
    for (const Key &key : kKeys)
        text += QByteArray(key.name) + "=\n";
    file.write(text);
}

} // namespace

QString settingsFilePath() {
    const QString configured = qEnvironmentVariable("TALVORIN_CONFIG");
    if (!configured.isEmpty())
        return configured;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/talvorin/talvorin.ini";
}

AppSettings loadSettings() {
    const QString path = settingsFilePath();
    if (!QFileInfo::exists(path))
        createTemplate(path);
    QSettings file(path, QSettings::IniFormat);

    QHash<QString, QString> values;
    AppSettings settings;
    for (const Key &key : kKeys) {
        const QByteArray envName = "TALVORIN_" + QByteArray(key.name).toUpper();
        QString value = qEnvironmentVariableIsSet(envName.constData())
                            ? qEnvironmentVariable(envName.constData())
                            : file.value(key.name).toString();
        value = value.trimmed();
        if (key.required && value.isEmpty())
            settings.missing << key.name;
        values.insert(key.name, value);
    }
    ServiceSettings &s = settings.services;
    s.jdAppKey = values["jd_app_key"];
    s.jdSecretKey = values["jd_secret_key"];
    s.jdTtsEndpoint = values["jd_tts_endpoint"];
    s.baiduApiKey = values["baidu_api_key"];
    s.baiduSecretKey = values["baidu_secret_key"];
    s.baiduTokenEndpoint = values["baidu_token_endpoint"];
    s.baiduTtsEndpoint = values["baidu_tts_endpoint"];
    s.caFile = values["ca_file"];
    settings.moreSoftwareUrl = values["more_software_url"];
    return settings;
}
