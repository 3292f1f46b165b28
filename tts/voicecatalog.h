#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

struct VoiceEntry {
    QString voiceLabel;
    QString provider; // "jd" or "bd"
    QString speaker;  // sent as tim (JD) or per (Baidu)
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
