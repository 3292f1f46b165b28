#pragma once

#include "servicesettings.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

using FormFields = QList<QPair<QString, QString>>;

// application/x-www-form-urlencoded: a blank becomes "+", letters, digits,
// "-", "_" and "." stay, every other UTF-8 byte becomes %XX (upper case).
QByteArray formEncode(const FormFields &fields);

FormFields baiduTokenFields(const ServiceSettings &settings);
FormFields baiduTtsFields(const QString &text, const QString &token, qint64 cuid, int spd, int pit,
                          const QString &per);

// Fetches a fresh token; throws when there is none to be had.
QString fetchBaiduToken(const ServiceSettings &settings);

// One Baidu synthesis with explicit speed and pitch: up to three attempts of
// the same form. Writes the chunk file and returns true, or returns false
// after three failed attempts. Throws when the token cannot be fetched or the
// file cannot be written.
bool getbdmp3_api_1(const ServiceSettings &settings, const QString &path, const QString &text,
                    const QString &colory, int spy, int pit);
