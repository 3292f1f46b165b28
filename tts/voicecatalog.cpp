/*
 * Fixed tables tie the captions a user picks to the parameters of two speech services. The label
 * lists are read out of these tables in row order, and the lookups search the same rows, so a
 * listed caption always resolves. matchLabel turns a shortened name into a full caption, which the
 * exact-match lookups require.
 */
#include "tts/voicecatalog.h"

#include <array>

namespace talvorin::tts {

namespace {

// Speaker ids are unique only within a provider: "0" occurs under both Jd and Baidu. Captions must
// stay distinct, since lookups stop at the first match.
const std::array<VoiceEntry, 7> kVoices{{
    {QStringLiteral("静静-女声"), Provider::Jd, QStringLiteral("0")},
    {QStringLiteral("冬冬-男声"), Provider::Jd, QStringLiteral("1")},
    {QStringLiteral("薰薰-女声"), Provider::Jd, QStringLiteral("3")},
    {QStringLiteral("萱萱-女声"), Provider::Baidu, QStringLiteral("0")},
    {QStringLiteral("磊磊-男声"), Provider::Baidu, QStringLiteral("106")},
    {QStringLiteral("轩轩-男童"), Provider::Baidu, QStringLiteral("110")},
    {QStringLiteral("萌萌-女童"), Provider::Baidu, QStringLiteral("103")},
}};

struct SpeedEntry {
    QString label;
    QString jd;
    int baidu;
};

const std::array<SpeedEntry, 3> kSpeeds{{
    {QStringLiteral("正常-2级"), QStringLiteral("1.0"), 5},
    {QStringLiteral("快速-3级"), QStringLiteral("2.0"), 8},
    {QStringLiteral("慢速-1级"), QStringLiteral("0.5"), 1},
}};

struct PitchEntry {
    QString label;
    int baidu;
};

const std::array<PitchEntry, 3> kPitches{{
    {QStringLiteral("正常"), 5},
    {QStringLiteral("低"), 1},
    {QStringLiteral("高"), 8},
}};

// The returned reference points into the table passed in, so that table must outlive its use.
template <typename Table> const auto &find(const Table &table, const QString &label) {
    for (const auto &entry : table) {
        if (entry.label == label)
            return entry;
    }
    throw std::invalid_argument("unknown label: " + label.toStdString());
}

} // namespace

QStringList voiceLabels() {
    QStringList labels;
    for (const auto &v : kVoices)
        labels << v.voiceLabel;
    return labels;
}

QStringList speedLabels() {
    QStringList labels;
    for (const auto &s : kSpeeds)
        labels << s.label;
    return labels;
}

QStringList pitchLabels() {
    QStringList labels;
    for (const auto &p : kPitches)
        labels << p.label;
    return labels;
}

VoiceEntry lookupVoice(const QString &voiceLabel) {
    for (const auto &v : kVoices) {
        if (v.voiceLabel == voiceLabel)
            return v;
    }
    throw std::invalid_argument("unknown voice label: " + voiceLabel.toStdString());
}

QString jdSpeedValue(const QString &speedLabel) {
    return find(kSpeeds, speedLabel).jd;
}
int baiduSpeedValue(const QString &speedLabel) {
    return find(kSpeeds, speedLabel).baidu;
}
int baiduPitchValue(const QString &pitchLabel) {
    return find(kPitches, pitchLabel).baidu;
}

SynthVoice resolveVoice(const QString &voiceLabel, const QString &speedLabel,
                        const QString &pitchLabel) {
    const VoiceEntry entry = lookupVoice(voiceLabel);
    // Values are positional and must follow SynthVoice's field order. Both speeds and the pitch
    // are resolved whatever the provider, so a bad pitch label throws even for a Jd voice. 冬冬-男声,
    // 快速-3级, 低 gives Jd, "1", "2.0", 8, 1.
    return {entry.provider, entry.speaker, jdSpeedValue(speedLabel), baiduSpeedValue(speedLabel),
            baiduPitchValue(pitchLabel)};
}

std::optional<QString> matchLabel(const QString &given, const QStringList &labels) {
    QStringList found;
    for (const QString &l : labels) {
        // An exact caption wins at once, even after several prefix matches.
        if (l == given)
            return l;
        if (l.section('-', 0, 0) == given)
            found << l;
    }
    return found.size() == 1 ? std::optional<QString>(found.first()) : std::nullopt;
}

} // namespace talvorin::tts
