#include "config/settingdeclarations.h"

#include <cmath>

namespace talvorin::config {

namespace {

// subtitle_position's and video_fit's words, in the order of their enums.
const QStringList kPositionNames{"bottom", "middle", "top"};
const QStringList kFitNames{"loop", "freeze"};

// A member's value as the file holds it, and back from a checked value.
QString textOf(const QString &value) {
    return value;
}
QString textOf(double value) {
    return QString::number(value);
}
QString textOf(qint64 value) {
    return QString::number(value);
}
QString textOf(const media::Rgb &colour) {
    return media::rgbText(colour);
}
QString textOf(media::SubtitlePosition position) {
    return kPositionNames[static_cast<int>(position)];
}
QString textOf(media::VideoFit fit) {
    return kFitNames[static_cast<int>(fit)];
}

void setFrom(QString &member, const QString &value) {
    member = value;
}
void setFrom(double &member, const QString &value) {
    member = value.toDouble();
}
void setFrom(qint64 &member, const QString &value) {
    member = static_cast<qint64>(value.toDouble());
}
void setFrom(media::Rgb &member, const QString &value) {
    member = media::parseRgb(value).value_or(member);
}
void setFrom(media::SubtitlePosition &member, const QString &value) {
    member = static_cast<media::SubtitlePosition>(kPositionNames.indexOf(value));
}
void setFrom(media::VideoFit &member, const QString &value) {
    member = static_cast<media::VideoFit>(kFitNames.indexOf(value));
}

struct Access {
    QString (*valueIn)(const AppSettings &);
    void (*store)(AppSettings &, const QString &);
};

// The member reached from AppSettings through the member pointers (one of
// its own, or a member of one of its parts).
template <auto... path> Access at() {
    return {[](const AppSettings &s) { return textOf((s.*....*path)); },
            [](AppSettings &s, const QString &value) { setFrom((s.*....*path), value); }};
}

// An account's request limit: 0 (none) is an empty value.
template <double tts::ServiceSettings::*rate> Access requestLimit() {
    return {[](const AppSettings &s) {
                const double limit = s.services.*rate;
                return limit > 0 ? textOf(limit) : QString();
            },
            [](AppSettings &s, const QString &value) { s.services.*rate = value.toDouble(); }};
}

// loudness_target: a loudness, or off.
Access loudnessTarget() {
    return {[](const AppSettings &s) {
                return s.loudness.enabled ? textOf(s.loudness.lufs) : QStringLiteral("off");
            },
            [](AppSettings &s, const QString &value) {
                s.loudness.enabled = value != "off";
                if (s.loudness.enabled)
                    s.loudness.lufs = value.toDouble();
            }};
}

SettingDeclaration declared(const char *key, SettingKind kind, const char *help, Access access) {
    SettingDeclaration setting{};
    setting.key = key;
    setting.kind = kind;
    setting.help = help;
    setting.valueIn = access.valueIn;
    setting.store = access.store;
    return setting;
}

// A key of the service: its requests need it.
SettingDeclaration serviceKey(const char *key, tts::Provider service, const char *help,
                              Access access) {
    SettingDeclaration setting = declared(key, SettingKind::Text, help, access);
    setting.service = service;
    return setting;
}

// An address of the service, its public one written into a new file.
SettingDeclaration serviceAddress(const char *key, tts::Provider service, const char *help,
                                  Access access, const char *publicAddress) {
    SettingDeclaration setting = declared(key, SettingKind::Address, help, access);
    setting.service = service;
    setting.newFileValue = publicAddress;
    return setting;
}

// unit: said after the range when a value cannot be used.
SettingDeclaration number(const char *key, double low, double high, const char *help, Access access,
                          const char *unit = "") {
    SettingDeclaration setting = declared(key, SettingKind::Number, help, access);
    setting.low = low;
    setting.high = high;
    setting.unit = unit;
    return setting;
}

SettingDeclaration choice(const char *key, const QStringList &words, const char *help,
                          Access access) {
    SettingDeclaration setting = declared(key, SettingKind::Choice, help, access);
    setting.choices = words;
    return setting;
}

QList<SettingDeclaration> declareSettings() {
    using S = AppSettings;
    using K = SettingKind;
    SettingDeclaration loudness =
        number("loudness_target", -40, -5,
               "可不填：保存的语音和视频的响度，LUFS（默认 {default}；off 为不调整）",
               loudnessTarget(), "（LUFS）");
    loudness.takesOff = true;
    SettingDeclaration size = number(
        "subtitle_size", 1, 30, "可不填：字幕大小，占画面短边的百分比（默认 {default}）",
        at<&S::subtitles, &media::SubtitleStyle::sizePercent>(), "（字号占画面短边的百分比）");
    size.takesPercentSign = true;
    return {
        serviceKey("jd_app_key", tts::Provider::Jd,
                   "京东语音的 AppKey（32 位十六进制），见京东 AI 开放平台的控制台",
                   at<&S::services, &tts::ServiceSettings::jdAppKey>()),
        serviceKey("jd_secret_key", tts::Provider::Jd,
                   "京东语音的 SecretKey（32 位十六进制），用来给每个请求签名；不要告诉别人",
                   at<&S::services, &tts::ServiceSettings::jdSecretKey>()),
        serviceAddress("jd_tts_endpoint", tts::Provider::Jd,
                       "京东语音服务的地址（https://…，程序在后面加 /jdai/tts）；京东 AI "
                       "开放平台文档中的地址",
                       at<&S::services, &tts::ServiceSettings::jdTtsEndpoint>(), kJdTtsAddress),
        serviceKey("baidu_api_key", tts::Provider::Baidu,
                   "百度语音的 API Key（24 位字母和数字），见百度智能云控制台",
                   at<&S::services, &tts::ServiceSettings::baiduApiKey>()),
        serviceKey("baidu_secret_key", tts::Provider::Baidu,
                   "百度语音的 Secret Key（32 位字母和数字）；不要告诉别人",
                   at<&S::services, &tts::ServiceSettings::baiduSecretKey>()),
        serviceAddress("baidu_token_endpoint", tts::Provider::Baidu,
                       "百度取令牌的地址（https://…，程序在后面加 /oauth/2.0/token）",
                       at<&S::services, &tts::ServiceSettings::baiduTokenEndpoint>(),
                       kBaiduTokenAddress),
        serviceAddress("baidu_tts_endpoint", tts::Provider::Baidu,
                       "百度语音合成的地址（https://…，程序在后面加 /text2audio）",
                       at<&S::services, &tts::ServiceSettings::baiduTtsEndpoint>(),
                       kBaiduTtsAddress),
        declared("more_software_url", K::Text, "可不填：“更多软件”打开的网页",
                 at<&S::moreSoftwareUrl>()),
        declared("ca_file", K::Text,
                 "可不填：另外信任的 CA 证书（PEM 文件），如本机的 talvorin-speechd 的 ca.pem",
                 at<&S::services, &tts::ServiceSettings::caFile>()),
        declared("work_folder", K::Text,
                 "可不填：窗口的工作文件夹（默认：安装后为 ~/Talvorin，否则为启动时的文件夹）",
                 at<&S::workFolder>()),
        number("music_below_voice", 0, 40,
               "可不填：背景音乐比人声低多少分贝，{range}（默认 {default}）",
               at<&S::mix, &media::MixLevels::belowVoiceDb>()),
        number("music_ducking", 0, 30,
               "可不填：人声说话时音乐再压低多少分贝（默认 {default}，0 为不压低）",
               at<&S::mix, &media::MixLevels::duckingDb>()),
        number("music_fade_in", 0, 600, "可不填：背景音乐开头淡入的秒数（默认 {default}）",
               at<&S::mix, &media::MixLevels::fadeInSeconds>()),
        number("music_fade_out", 0, 600, "可不填：背景音乐结尾淡出的秒数（默认 {default}）",
               at<&S::mix, &media::MixLevels::fadeOutSeconds>()),
        declared("subtitle_font", K::FontName,
                 "可不填：烧进视频的字幕的字体，须有中文字形（默认 {default}）",
                 at<&S::subtitles, &media::SubtitleStyle::font>()),
        size,
        declared("subtitle_colour", K::Colour, "可不填：字幕颜色 #RRGGBB（默认 {default}）",
                 at<&S::subtitles, &media::SubtitleStyle::colour>()),
        declared("subtitle_outline_colour", K::Colour,
                 "可不填：字幕描边颜色 #RRGGBB（默认 {default}）",
                 at<&S::subtitles, &media::SubtitleStyle::outlineColour>()),
        choice("subtitle_position", kPositionNames,
               "可不填：字幕位置 bottom、middle 或 top（默认 {default}）",
               at<&S::subtitles, &media::SubtitleStyle::position>()),
        number("subtitle_margin", 0, 40,
               "可不填：字幕离上下边缘的距离，占画面高度的百分比（默认 {default}）",
               at<&S::subtitles, &media::SubtitleStyle::marginPercent>()),
        choice("video_fit", kFitNames,
               "可不填：视频比语音短时，loop 从头再放，freeze 停在最后一帧（默认 {default}）",
               at<&S::videoFit>()),
        number("jd_max_requests_per_second", 0.1, 1000,
               "可不填：京东账号每秒最多几个请求，知道时填写（默认按服务的拒绝调整）",
               requestLimit<&tts::ServiceSettings::jdRequestsPerSecond>()),
        number("baidu_max_requests_per_second", 0.1, 1000, "可不填：百度账号每秒最多几个请求",
               requestLimit<&tts::ServiceSettings::baiduRequestsPerSecond>()),
        number("speech_cache_mb", 0, 1000000,
               "可不填：语音缓存最多多少 MB（默认 {default}，0 为不缓存）",
               at<&S::speechCacheMb>()),
        loudness,
        number("true_peak", -9, 0, "可不填：真峰值上限，dBTP（默认 {default}）",
               at<&S::loudness, &media::LoudnessTarget::truePeakDb>()),
    };
}

std::optional<QString> checkedNumber(const SettingDeclaration &setting, const QString &text) {
    if (setting.takesOff && text.toLower() == "off")
        return QStringLiteral("off");
    const QString number = setting.takesPercentSign && text.endsWith('%') ? text.chopped(1) : text;
    if (!numberIn(number, setting.low, setting.high))
        return std::nullopt;
    return number;
}

} // namespace

std::optional<double> numberIn(const QString &text, double low, double high) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < low || value > high)
        return std::nullopt;
    return value;
}

const QList<SettingDeclaration> &settingDeclarations() {
    static const QList<SettingDeclaration> settings = declareSettings();
    return settings;
}

const SettingDeclaration *settingDeclaration(const QString &key) {
    for (const SettingDeclaration &setting : settingDeclarations()) {
        if (key == QLatin1String(setting.key))
            return &setting;
    }
    return nullptr;
}

bool takenAsItStands(const SettingDeclaration &setting) {
    return setting.kind == SettingKind::Text || setting.kind == SettingKind::Address;
}

QString settingDefault(const SettingDeclaration &setting) {
    return setting.valueIn(AppSettings());
}

QString settingHelp(const SettingDeclaration &setting) {
    return QString::fromUtf8(setting.help)
        .replace("{default}", settingDefault(setting))
        .replace("{range}", QString("%1-%2").arg(setting.low).arg(setting.high));
}

QString settingTakes(const SettingDeclaration &setting) {
    switch (setting.kind) {
    case SettingKind::Text:
    case SettingKind::Address:
        return QString();
    case SettingKind::Number:
        return QString("应为 %1%2 到 %3 之间的数%4")
            .arg(setting.takesOff ? "off 或 " : "")
            .arg(setting.low)
            .arg(setting.high)
            .arg(QString::fromUtf8(setting.unit));
    case SettingKind::Colour:
        return "应为 #RRGGBB 形式的颜色";
    case SettingKind::Choice:
        return "可选：" + setting.choices.join("、");
    case SettingKind::FontName:
        return "字体名中不能有逗号";
    }
    return QString();
}

std::optional<QString> checkedValue(const SettingDeclaration &setting, const QString &text) {
    switch (setting.kind) {
    case SettingKind::Text:
    case SettingKind::Address:
        return text;
    case SettingKind::Number:
        return checkedNumber(setting, text);
    case SettingKind::Colour:
        if (const std::optional<media::Rgb> colour = media::parseRgb(text))
            return media::rgbText(*colour);
        return std::nullopt;
    case SettingKind::Choice:
        if (setting.choices.contains(text.toLower()))
            return text.toLower();
        return std::nullopt;
    case SettingKind::FontName:
        if (text.contains(','))
            return std::nullopt;
        return text;
    }
    return std::nullopt;
}

QList<SettingChange> settingChanges(const AppSettings &settings, const QStringList &keys) {
    QList<SettingChange> changes;
    for (const QString &key : keys) {
        if (const SettingDeclaration *setting = settingDeclaration(key))
            changes << SettingChange{key, setting->valueIn(settings)};
    }
    return changes;
}

} // namespace talvorin::config
