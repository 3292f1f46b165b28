#include "config/settings.h"

#include "config/settingdeclarations.h"
#include "config/settingswriter.h"
#include "core/controlchars.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cmath>
#include <optional>

namespace talvorin::config {

namespace {

QByteArray lastFolderKey(const QString &kind) {
    return "last_" + kind.toLatin1() + "_folder";
}

// The file holds Chinese (a font name, a folder): it is read and written as UTF-8.
void useUtf8(QSettings &file) {
    file.setIniCodec("UTF-8");
}

QString settingValue(const QSettings &file, const char *name) {
    const QByteArray envName = settingEnvironmentName(QString::fromLatin1(name));
    if (qEnvironmentVariableIsSet(envName.constData()))
        return qEnvironmentVariable(envName.constData()).trimmed();
    // The INI reader takes a value with commas as a list; it is one value.
    const QVariant value = file.value(name);
    return (value.type() == QVariant::StringList ? value.toStringList().join(',')
                                                 : value.toString())
        .trimmed();
}

QString between(double low, double high) {
    return QString("应为 %1 到 %2 之间的数").arg(low).arg(high);
}

// Reads every declared setting over its default: one that must be checked
// and cannot be used keeps the default and is named in the notices.
void readDeclared(const QSettings &file, AppSettings &settings) {
    for (const SettingDeclaration &setting : settingDeclarations()) {
        const QString text = settingValue(file, setting.key);
        if (setting.service && text.isEmpty())
            settings.missing << setting.key;
        if (takenAsItStands(setting)) {
            setting.store(settings, text);
            continue;
        }
        // A line break would start a line of its own in the subtitle file
        // (a font name ends its style line there); no value needs one.
        if (core::hasControlCharacter(text)) {
            settings.notices << SettingsNotice{SettingsNotice::Kind::ControlCharacters, setting.key,
                                               QString()};
            continue;
        }
        if (text.isEmpty())
            continue;
        if (const std::optional<QString> value = checkedValue(setting, text))
            setting.store(settings, *value);
        else
            settings.notices << SettingsNotice{SettingsNotice::Kind::ValueRefused, setting.key,
                                               settingTakes(setting)};
    }
}

// music_volume (percent, "%" allowed) as dB under the voice, to a tenth.
std::optional<double> belowVoiceOf(const QString &volume) {
    const auto percent = numberIn(volume.endsWith('%') ? volume.chopped(1) : volume, 0, 100);
    if (!percent)
        return std::nullopt;
    return std::round(media::belowVoiceForPercent(*percent) * 10) / 10;
}

// A music level kept as music_volume (percent of the music's own level) by an
// earlier version becomes music_below_voice, once: the file's own line is
// converted, so the user's choice is neither lost nor read twice.
void convertMusicVolume(const QSettings &file, const QString &path, AppSettings &settings) {
    const QString old = settingValue(file, "music_volume");
    if (old.isEmpty() || !settingValue(file, "music_below_voice").isEmpty())
        return;
    const auto below = belowVoiceOf(old);
    if (!below) {
        settings.notices << SettingsNotice{SettingsNotice::Kind::ValueRefused,
                                           QStringLiteral("music_volume"), between(0, 100)};
        return;
    }
    settings.mix.belowVoiceDb = *below;
    // The file is converted from what it holds itself: a value given in the
    // environment is this run's alone.
    const QString kept = file.value("music_volume").toString().trimmed();
    const auto keptBelow = belowVoiceOf(kept);
    if (!keptBelow || !writeSettings(path, {{"music_below_voice", QString::number(*keptBelow)},
                                            {"music_volume", std::nullopt}}))
        return;
    settings.notices << SettingsNotice{SettingsNotice::Kind::MusicVolumeConverted,
                                       QStringLiteral("music_volume"),
                                       kept.endsWith('%') ? kept.chopped(1) : kept, *keptBelow};
}

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                         QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::WriteOther | QFileDevice::ExeOther;

std::optional<SettingsNotice> notice(SettingsNotice::Kind kind, const QString &subject) {
    return SettingsNotice{kind, subject, QString()};
}

// Returns what went wrong; none when all went well.
std::optional<SettingsNotice> createTemplate(const QString &path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return notice(SettingsNotice::Kind::FolderUnmade, QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return notice(SettingsNotice::Kind::FileUnmade, path);
    // Restrict before any byte is written: the file is meant to hold keys.
    if (!file.setPermissions(kOwnerOnly)) {
        file.remove();
        return notice(SettingsNotice::Kind::FileUnrestrictable, path);
    }
    QByteArray text = "; Talvorin 的设置：每行一个 名称=值，以 ; 开头的行是说明。\n"
                      "; 密钥和服务地址也可以在程序窗口中点击“设置”填写。\n"
                      "[General]\n";
    for (const SettingDeclaration &setting : settingDeclarations())
        text += "; " + settingHelp(setting).toUtf8() + "\n" + setting.key + "=" +
                setting.newFileValue + "\n";
    if (file.write(text) != text.size())
        return notice(SettingsNotice::Kind::FileUnwritten, path);
    return std::nullopt;
}

// Returns what was done or went wrong; none when the file was already its
// owner's alone.
std::optional<SettingsNotice> restrictToOwner(const QString &path) {
    const QFileDevice::Permissions now = QFile::permissions(path);
    if (!(now & kOthers))
        return std::nullopt;
    if (!QFile::setPermissions(path, now & ~kOthers))
        return notice(SettingsNotice::Kind::StillReadableByOthers, path);
    return notice(SettingsNotice::Kind::Restricted, path);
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
    settings.filePath = path;
    settings.created = !QFileInfo::exists(path);
    if (const std::optional<SettingsNotice> told =
            settings.created ? createTemplate(path) : restrictToOwner(path))
        settings.notices << *told;
    QSettings file(path, QSettings::IniFormat);
    useUtf8(file);

    readDeclared(file, settings);
    for (const QString &kind : kFileKinds) {
        const QString folder = settingValue(file, lastFolderKey(kind).constData());
        if (!folder.isEmpty())
            settings.lastFolders.insert(kind, folder);
    }
    convertMusicVolume(file, path, settings);
    return settings;
}

bool changeSettings(const QList<SettingChange> &changes) {
    const QString path = settingsFilePath();
    if (!QFileInfo::exists(path) && createTemplate(path))
        return false;
    return writeSettings(path, changes);
}

bool saveSubtitleStyle(const media::SubtitleStyle &style) {
    AppSettings settings;
    settings.subtitles = style;
    return changeSettings(settingChanges(settings, {"subtitle_font", "subtitle_size",
                                                    "subtitle_colour", "subtitle_outline_colour",
                                                    "subtitle_position", "subtitle_margin"}));
}

bool saveLastFolder(const QString &kind, const QString &folder) {
    return changeSettings({{QString::fromLatin1(lastFolderKey(kind)), folder}});
}

bool saveMusicBelowVoice(double db) {
    AppSettings settings;
    settings.mix.belowVoiceDb = db;
    return changeSettings(settingChanges(settings, {"music_below_voice"}));
}

} // namespace talvorin::config
