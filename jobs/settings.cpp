#include "settings.h"

#include "controlchars.h"
#include "settingswriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cmath>
#include <optional>

namespace {

// Settings every front end needs: without them no request can be made.
// Every other setting is optional.
enum class Need { Required, Optional };

struct Key {
    const char *name;
    Need need;
    // The comment line above the key in the file made at the first start.
    const char *comment;
    // Its value there: the services' public addresses, else empty.
    const char *value = "";
};

const Key kKeys[] = {
    {"jd_app_key", Need::Required,
     "京东语音的 AppKey（32 位十六进制），见京东 AI 开放平台的控制台"},
    {"jd_secret_key", Need::Required,
     "京东语音的 SecretKey（32 位十六进制），用来给每个请求签名；不要告诉别人"},
    {"jd_tts_endpoint", Need::Required,
     "京东语音服务的地址（https://…，程序在后面加 /jdai/tts）；京东 AI 开放平台文档中的地址",
     kJdTtsAddress},
    {"baidu_api_key", Need::Required, "百度语音的 API Key（24 位字母和数字），见百度智能云控制台"},
    {"baidu_secret_key", Need::Required, "百度语音的 Secret Key（32 位字母和数字）；不要告诉别人"},
    {"baidu_token_endpoint", Need::Required,
     "百度取令牌的地址（https://…，程序在后面加 /oauth/2.0/token）", kBaiduTokenAddress},
    {"baidu_tts_endpoint", Need::Required,
     "百度语音合成的地址（https://…，程序在后面加 /text2audio）", kBaiduTtsAddress},
    {"more_software_url", Need::Optional, "可不填：“更多软件”打开的网页"},
    {"ca_file", Need::Optional,
     "可不填：另外信任的 CA 证书（PEM 文件），如本机的 talvorin-speechd 的 ca.pem"},
    {"work_folder", Need::Optional,
     "可不填：窗口的工作文件夹（默认：安装后为 ~/Talvorin，否则为启动时的文件夹）"},
    {"music_below_voice", Need::Optional, "可不填：背景音乐比人声低多少分贝，0-40（默认 18）"},
    {"music_ducking", Need::Optional, "可不填：人声说话时音乐再压低多少分贝（默认 8，0 为不压低）"},
    {"music_fade_in", Need::Optional, "可不填：背景音乐开头淡入的秒数（默认 0）"},
    {"music_fade_out", Need::Optional, "可不填：背景音乐结尾淡出的秒数（默认 3）"},
    {"subtitle_font", Need::Optional,
     "可不填：烧进视频的字幕的字体，须有中文字形（默认 Noto Sans CJK SC）"},
    {"subtitle_size", Need::Optional, "可不填：字幕大小，占画面短边的百分比（默认 5.5）"},
    {"subtitle_colour", Need::Optional, "可不填：字幕颜色 #RRGGBB（默认 #FFFFFF）"},
    {"subtitle_outline_colour", Need::Optional, "可不填：字幕描边颜色 #RRGGBB（默认 #000000）"},
    {"subtitle_position", Need::Optional, "可不填：字幕位置 bottom、middle 或 top（默认 bottom）"},
    {"subtitle_margin", Need::Optional,
     "可不填：字幕离上下边缘的距离，占画面高度的百分比（默认 6）"},
    {"video_fit", Need::Optional,
     "可不填：视频比语音短时，loop 从头再放，freeze 停在最后一帧（默认 loop）"},
    {"jd_max_requests_per_second", Need::Optional,
     "可不填：京东账号每秒最多几个请求，知道时填写（默认按服务的拒绝调整）"},
    {"baidu_max_requests_per_second", Need::Optional, "可不填：百度账号每秒最多几个请求"},
    {"speech_cache_mb", Need::Optional, "可不填：语音缓存最多多少 MB（默认 500，0 为不缓存）"},
    {"loudness_target", Need::Optional,
     "可不填：保存的语音和视频的响度，LUFS（默认 -16；off 为不调整）"},
    {"true_peak", Need::Optional, "可不填：真峰值上限，dBTP（默认 -1.5）"},
};

QByteArray lastFolderKey(const QString &kind) {
    return "last_" + kind.toLatin1() + "_folder";
}

// subtitle_position's words, in the order of SubtitlePosition.
const QStringList kPositionNames{"bottom", "middle", "top"};

// The file holds Chinese (a font name, a folder): it is read and written as UTF-8.
void useUtf8(QSettings &file) {
    file.setIniCodec("UTF-8");
}

QString settingValue(const QSettings &file, const char *name) {
    const QByteArray envName = "TALVORIN_" + QByteArray(name).toUpper();
    if (qEnvironmentVariableIsSet(envName.constData()))
        return qEnvironmentVariable(envName.constData()).trimmed();
    // The INI reader takes a value with commas as a list; it is one value.
    const QVariant value = file.value(name);
    return (value.type() == QVariant::StringList ? value.toStringList().join(',')
                                                 : value.toString())
        .trimmed();
}

// A finite number within [low, high], or nothing (empty, out of range, nan, inf).
std::optional<double> numberIn(const QString &text, double low, double high) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < low || value > high)
        return std::nullopt;
    return value;
}

QString between(double low, double high) {
    return QString("应为 %1 到 %2 之间的数").arg(low).arg(high);
}

// Reads the optional settings over their defaults; an unusable value keeps
// the default and is named in the notices.
void readLookAndSound(const QSettings &file, AppSettings &settings) {
    // valid: what the setting takes, told with the notice.
    const auto take = [&](const char *name, const QString &valid, auto parse) {
        const QString text = settingValue(file, name);
        // A line break would start a line of its own in the subtitle file
        // (a font name ends its style line there); no value needs one.
        if (hasControlCharacter(text))
            settings.notices
                << QString("设置 %1 的值无效（不能含有换行等控制字符），已使用默认值").arg(name);
        else if (!text.isEmpty() && !parse(text))
            settings.notices << QString("设置 %1 的值无效（%2），已使用默认值").arg(name, valid);
    };
    // A number in [low, high] stored through set.
    const auto takeNumber = [&](const char *name, double low, double high, auto set) {
        take(name, between(low, high), [&](const QString &t) {
            const auto v = numberIn(t, low, high);
            if (v)
                set(*v);
            return v.has_value();
        });
    };
    takeNumber("music_below_voice", 0, 40, [&](double v) { settings.mix.belowVoiceDb = v; });
    takeNumber("music_ducking", 0, 30, [&](double v) { settings.mix.duckingDb = v; });
    take("loudness_target", "应为 off 或 -40 到 -5 之间的数（LUFS）", [&](const QString &t) {
        if (t.toLower() == "off") {
            settings.loudness.enabled = false;
            return true;
        }
        const auto v = numberIn(t, -40, -5);
        if (v)
            settings.loudness.lufs = *v;
        return v.has_value();
    });
    takeNumber("true_peak", -9, 0, [&](double v) { settings.loudness.truePeakDb = v; });
    takeNumber("music_fade_in", 0, 600, [&](double v) { settings.mix.fadeInSeconds = v; });
    takeNumber("music_fade_out", 0, 600, [&](double v) { settings.mix.fadeOutSeconds = v; });
    takeNumber("jd_max_requests_per_second", 0.1, 1000,
               [&](double v) { settings.services.jdRequestsPerSecond = v; });
    takeNumber("baidu_max_requests_per_second", 0.1, 1000,
               [&](double v) { settings.services.baiduRequestsPerSecond = v; });
    takeNumber("speech_cache_mb", 0, 1000000,
               [&](double v) { settings.speechCacheMb = static_cast<qint64>(v); });
    take("subtitle_font", "字体名中不能有逗号", [&](const QString &t) {
        // A comma would end the font's field in the subtitle style line.
        if (t.contains(','))
            return false;
        settings.subtitles.font = t;
        return true;
    });
    take("subtitle_size", between(1, 30) + "（字号占画面短边的百分比）", [&](const QString &t) {
        const auto v = numberIn(t.endsWith('%') ? t.chopped(1) : t, 1, 30);
        if (v)
            settings.subtitles.sizePercent = *v;
        return v.has_value();
    });
    const auto takeColour = [&](const char *name, Rgb &colour) {
        take(name, "应为 #RRGGBB 形式的颜色", [&](const QString &t) {
            const auto c = parseRgb(t);
            if (c)
                colour = *c;
            return c.has_value();
        });
    };
    takeColour("subtitle_colour", settings.subtitles.colour);
    takeColour("subtitle_outline_colour", settings.subtitles.outlineColour);
    takeNumber("subtitle_margin", 0, 40, [&](double v) { settings.subtitles.marginPercent = v; });
    take("video_fit", "可选：loop、freeze", [&](const QString &t) {
        if (t.toLower() != "loop" && t.toLower() != "freeze")
            return false;
        settings.videoFit = t.toLower() == "loop" ? VideoFit::Loop : VideoFit::Freeze;
        return true;
    });
    take("subtitle_position", "可选：bottom、middle、top", [&](const QString &t) {
        const int index = kPositionNames.indexOf(t.toLower());
        if (index < 0)
            return false;
        settings.subtitles.position = static_cast<SubtitlePosition>(index);
        return true;
    });
}

// music_volume (percent, "%" allowed) as dB under the voice, to a tenth.
std::optional<double> belowVoiceOf(const QString &volume) {
    const auto percent = numberIn(volume.endsWith('%') ? volume.chopped(1) : volume, 0, 100);
    if (!percent)
        return std::nullopt;
    return std::round(belowVoiceForPercent(*percent) * 10) / 10;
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
        settings.notices << "设置 music_volume 的值无效（" + between(0, 100) + "），已使用默认值";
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
    settings.notices << QString("背景音乐音量 %1% 已换算为低于人声 %2 dB（music_below_voice）")
                            .arg(kept.endsWith('%') ? kept.chopped(1) : kept)
                            .arg(*keptBelow);
}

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
        file.remove();
        return "无法限制设置文件的权限，未创建 " + path;
    }
    QByteArray text = "; Talvorin 的设置：每行一个 名称=值，以 ; 开头的行是说明。\n"
                      "; 密钥和服务地址也可以在程序窗口中点击“设置”填写。\n"
                      "[General]\n";
    for (const Key &key : kKeys)
        text += QByteArray("; ") + key.comment + "\n" + key.name + "=" + key.value + "\n";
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
    settings.filePath = path;
    settings.created = !QFileInfo::exists(path);
    const QString notice = settings.created ? createTemplate(path) : restrictToOwner(path);
    if (!notice.isEmpty())
        settings.notices << notice;
    QSettings file(path, QSettings::IniFormat);
    useUtf8(file);

    QHash<QString, QString> values;
    for (const Key &key : kKeys) {
        const QString value = settingValue(file, key.name);
        if (key.need == Need::Required && value.isEmpty())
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
    settings.workFolder = values["work_folder"];
    for (const QString &kind : kFileKinds) {
        const QString folder = settingValue(file, lastFolderKey(kind).constData());
        if (!folder.isEmpty())
            settings.lastFolders.insert(kind, folder);
    }
    readLookAndSound(file, settings);
    convertMusicVolume(file, path, settings);
    return settings;
}

bool changeSettings(const QList<SettingChange> &changes) {
    const QString path = settingsFilePath();
    if (!QFileInfo::exists(path) && !createTemplate(path).isEmpty())
        return false;
    return writeSettings(path, changes);
}

bool saveSubtitleStyle(const SubtitleStyle &style) {
    return changeSettings({{"subtitle_font", style.font},
                           {"subtitle_size", QString::number(style.sizePercent)},
                           {"subtitle_colour", rgbText(style.colour)},
                           {"subtitle_outline_colour", rgbText(style.outlineColour)},
                           {"subtitle_position", kPositionNames[static_cast<int>(style.position)]},
                           {"subtitle_margin", QString::number(style.marginPercent)}});
}

bool saveLastFolder(const QString &kind, const QString &folder) {
    return changeSettings({{QString::fromLatin1(lastFolderKey(kind)), folder}});
}

bool saveMusicBelowVoice(double db) {
    return changeSettings({{"music_below_voice", QString::number(db)}});
}
