/*
 * Loads the application's settings from an INI file and the environment. loadSettings first sees
 * to the file, creating a template or tightening its permissions, then looks up each entry of
 * kKeys and copies the values into the result. Problems do not stop it: file trouble goes into
 * notices and required keys without a value into missing, so the caller has to inspect both.
 */
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The required flag only decides whether an empty value is listed as missing; the value is stored
// either way.
struct Key {
    const char *name;
    bool required;
};

// One table drives the template, the environment names and the lookup. A new key also needs its
// own copy into the result at the end of loadSettings.
const Key kKeys[] = {
    {"jd_app_key", true},         {"jd_secret_key", true},     {"jd_tts_endpoint", true},
    {"baidu_api_key", true},      {"baidu_secret_key", true},  {"baidu_token_endpoint", true},
    {"baidu_tts_endpoint", true}, {"more_software_url", true}, {"ca_file", false},
};

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::WriteOther | QFileDevice::ExeOther;

// Returns what went wrong, for the status bar; empty when all went well.
QString createTemplate(const QString &path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return "无法创建设置文件夹 " + QFileInfo(path).absolutePath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return "无法创建设置文件 " + path;
    // Restrict before any byte is written: the file is meant to hold keys.
    if (!file.setPermissions(kOwnerOnly)) {
        // Removes the still empty file, so that none with wider permissions stays behind to be
        // filled with keys.
        file.remove();
        return "无法限制设置文件的权限，未创建 " + path;
    }
    QByteArray text = "[General]\n";
    for (const Key &key : kKeys)
        text += QByteArray(key.name) + "=\n";
    if (file.write(text) != text.size())
        return "无法写入设置文件 " + path;
    return QString();
}

// Returns what was done or went wrong, for the status bar; empty when the
// file was already its owner's alone.
QString restrictToOwner(const QString &path) {
    const QFileDevice::Permissions now = QFile::permissions(path);
    if (!(now & kOthers))
        return QString();
    // Clears only the group and other bits and leaves the owner's as they are: mode 0644 becomes
    // 0600.
    if (!QFile::setPermissions(path, now & ~kOthers))
        return "设置文件保存着密钥却可被他人读取，且无法更改其权限：" + path;
    return "设置文件保存着密钥，已改为仅本人可读写";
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
    AppSettings settings;
    const QString notice = QFileInfo::exists(path) ? restrictToOwner(path) : createTemplate(path);
    if (!notice.isEmpty())
        settings.notices << notice;
    QSettings file(path, QSettings::IniFormat);

    QHash<QString, QString> values;
    for (const Key &key : kKeys) {
        // For jd_app_key this gives TALVORIN_JD_APP_KEY. A variable that is set wins even when
        // empty: it then hides the file's value, and a required key counts as missing.
        const QByteArray envName = "TALVORIN_" + QByteArray(key.name).toUpper();
        QString value = qEnvironmentVariableIsSet(envName.constData())
                            ? qEnvironmentVariable(envName.constData())
                            : file.value(key.name).toString();
        // Trimming comes before the check, so a value of blanks alone counts as empty.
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
