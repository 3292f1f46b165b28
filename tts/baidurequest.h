#pragma once

#include "core/jobfailure.h"
#include "tts/httpclient.h"
#include "tts/servicepace.h"
#include "tts/servicesettings.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace talvorin::tts {

using FormFields = QList<QPair<QString, QString>>;

// application/x-www-form-urlencoded: a blank becomes "+", letters, digits,
// "-", "_" and "." stay, every other UTF-8 byte becomes %XX (upper case).
QByteArray formEncode(const FormFields &fields);

FormFields baiduTokenFields(const ServiceSettings &settings);
FormFields baiduTtsFields(const QString &text, const QString &token, qint64 cuid, int spd, int pit,
                          const QString &per);

// Fetches a fresh token and keeps it for the account; throws JobFailure when
// there is none to be had.
[[nodiscard]] QString fetchBaiduToken(const ServiceSettings &settings,
                                      const core::CancelFlag *cancel = nullptr);
// Why a token reply holds no token: the service's own error (the keys), or
// its HTTP status.
core::JobFailure baiduTokenRefusal(const HttpReply &reply);
// The account's kept token while it has not expired (by the service's
// expires_in), else a fresh one: one token serves every request of a job and
// of the jobs after it.
[[nodiscard]] QString baiduToken(const ServiceSettings &settings,
                                 const core::CancelFlag *cancel = nullptr);
// Drops the account's kept token (the service refused it).
void forgetBaiduToken(const ServiceSettings &settings);

// Why a synthesis reply is no audio, or nothing when it is: audio is an HTTP
// 200 with an audio content type and a body that is not empty. A failure
// carries the service's err_no or error_code, and its Retry-After.
std::optional<core::JobFailure> baiduReplyFailure(const HttpReply &reply);

// One Baidu synthesis of text into the MP3 at path, spoken by colory (the
// speaker, sent as per) at speed spy and pitch pit, at the service's pace
// and with retries (the same token and cuid throughout; a token the service
// refuses is fetched anew once). Writes the file and returns nothing, or
// returns the failure that ended it. Throws when the job is cancelled or the
// file cannot be written.
[[nodiscard]] std::optional<core::JobFailure>
getbdmp3_api_1(const ServiceSettings &settings, const QString &path, const QString &text,
               const QString &colory, int spy, int pit, const RequestHooks &hooks = {});

} // namespace talvorin::tts
