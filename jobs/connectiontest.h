#pragma once

#include "core/cancelflag.h"
#include "core/jobfailure.h"
#include "tts/servicesettings.h"
#include "tts/voicecatalog.h"

#include <optional>

namespace talvorin::jobs {

// One small real request to the service with these settings, sent once
// without retries: JD speaks a word; Baidu gives a token, then speaks a word
// (its keys and both its addresses). None when the service answered with
// audio; else why not (a setting that is missing or no address, refused keys,
// no connection…). A set cancel flag ends the request.
std::optional<core::JobFailure> testConnection(const tts::ServiceSettings &settings,
                                               tts::Provider provider,
                                               const core::CancelFlag *cancel);

} // namespace talvorin::jobs
