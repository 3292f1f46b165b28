#pragma once

#include "httpclient.h"
#include "jobfailure.h"
#include "servicesettings.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>
#include <string>

using FormFields = QList<QPair<QString, QString>>;

// application/x-www-form-urlencoded: a blank becomes "+", letters, digits,
// "-", "_" and "." stay, every other UTF-8 byte becomes %XX (upper case).
QByteArray formEncode(const FormFields &fields);

FormFields baiduTokenFields(const ServiceSettings &settings);
FormFields baiduTtsFields(const QString &text, const QString &token, qint64 cuid, int spd, int pit,
                          const QString &per);

// Fetches a fresh token; throws JobFailure when there is none to be had.
[[nodiscard]] QString fetchBaiduToken(const ServiceSettings &settings,
                                      const CancelFlag *cancel = nullptr);

// Why a synthesis reply is no audio, or nothing when it is: audio is an HTTP
// 200 with an audio content type and a body that is not empty.
std::optional<JobFailure> baiduReplyFailure(const HttpReply &reply);

// One Baidu synthesis of text into the MP3 at path, spoken by colory (the
// speaker, sent as per) at speed spy and pitch pit: up to three attempts of
// the same form, each failed one told to log. Writes the file and returns
// nothing, or returns the last attempt's failure after three. Throws when the
// token cannot be fetched, the job is cancelled or the file cannot be written.
[[nodiscard]] std::optional<JobFailure>
getbdmp3_api_1(const ServiceSettings &settings, const QString &path, const QString &text,
               const QString &colory, int spy, int pit, const CancelFlag *cancel = nullptr,
               const std::function<void(const std::string &)> &log = {});
