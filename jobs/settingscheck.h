#pragma once

#include "core/jobfailure.h"
#include "jobs/speechrequest.h"
#include "tts/servicesettings.h"
#include "tts/voicecatalog.h"

#include <QList>
#include <QString>
#include <optional>

namespace talvorin::jobs {

// An address a request can be sent to: https://, a host, at most a port and
// a path after it, nothing that a request would carry in the clear or a
// service could not take (user, query, fragment, blanks, control characters).
bool isServiceAddress(const QString &address);
// The first setting the service's requests need that is empty or no service
// address, in the order of the settings file, as the failure that names it
// (SettingMissing or SettingInvalid); none when all are usable.
std::optional<core::JobFailure> unusableSetting(const tts::ServiceSettings &settings,
                                                tts::Provider provider);
// Throws that failure for the first of the services that has one: a job
// never sends a request to an empty or malformed address.
void requireServiceSettings(const tts::ServiceSettings &settings,
                            const QList<tts::Provider> &providers);
// The services a save speaks through (the voice of its text, or those of
// its rows); a preview, its voice's alone.
QList<tts::Provider> servicesOf(const SaveRequest &request);
QList<tts::Provider> servicesOf(const PreviewRequest &request);

} // namespace talvorin::jobs
