#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace talvorin::tts {

// The service that speaks a voice.
enum class Provider { Jd, Baidu };

struct VoiceEntry {
    QString voiceLabel;
    Provider provider;
    QString speaker; // sent as tim (JD) or per (Baidu)
};

// A voice choice as the services take it: the voice's service and speaker with
// that service's speed and pitch values. The captions of the selection boxes
// stop here; the synthesis workers only see these values.
struct SynthVoice {
    Provider provider = Provider::Jd;
    QString speaker;
    QString jdSpeed; // JD sp, inserted into the Property JSON as a number
    int baiduSpeed = 5;
    int baiduPitch = 5; // JD takes no pitch
};

// The labels of the selection boxes, in the order the boxes list them.
QStringList voiceLabels();
QStringList speedLabels();
QStringList pitchLabels();

// Lookups throw std::invalid_argument for a label outside the tables.
VoiceEntry lookupVoice(const QString &voiceLabel);
QString jdSpeedValue(const QString &speedLabel);
int baiduSpeedValue(const QString &speedLabel);
int baiduPitchValue(const QString &pitchLabel);
// The three captions of a choice resolved to what the services take.
SynthVoice resolveVoice(const QString &voiceLabel, const QString &speedLabel,
                        const QString &pitchLabel);
// The caption of `labels` that `given` names: the caption itself or the part
// before its dash (静静 for 静静-女声); nothing when none or several match.
std::optional<QString> matchLabel(const QString &given, const QStringList &labels);

} // namespace talvorin::tts
