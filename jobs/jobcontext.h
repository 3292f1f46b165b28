#pragma once

#include "core/cancelflag.h"
#include "core/requestgate.h"
#include "jobs/donenotice.h"
#include "media/mediacontext.h"
#include "tts/servicepace.h"
#include "tts/servicesettings.h"
#include "tts/speechcache.h"
#include "tts/voicecatalog.h"

#include <QString>
#include <functional>
#include <string>

namespace talvorin::jobs {

// Where a job runs, beside its request (what it is asked to make): the work
// folders, the runner, progress, stages and sinks, the cancel flag, and the
// services with what they share between jobs. Fill it field by field:
// several fields share a type.
struct JobContext {
    tts::ServiceSettings settings;
    // The services whose keys and addresses are checked before the job's
    // first request: those its voices speak through (servicesOf), both
    // unless the front end says.
    QList<tts::Provider> services{tts::Provider::Jd, tts::Provider::Baidu};
    media::MediaContext media;
    // Hands a finished preview to the player (on the GUI thread).
    std::function<void(const QString &)> play;
    // Tells the user how a job that succeeded ended (the status bar).
    std::function<void(const DoneNotice &)> showStatus;
    // Set when the window closes: the job stops at its next sleep or request.
    const core::CancelFlag *cancel = nullptr;
    // Caps the requests in flight across the jobs that share it; none for
    // the window's one job at a time.
    core::RequestGate *gate = nullptr;
    // The services' paces, which the front end keeps for all its jobs (and
    // sets to the accounts' limits); none paces each request alone.
    tts::ServicePaces *paces = nullptr;
    // Diagnostic lines (the segments and chunks of a job, the preview's
    // file): the window prints them on standard output; may be empty.
    std::function<void(const QString &)> diagnostic;
    // English lines about what a job's workers met on the way (a failed
    // attempt): the window prints them on standard error; may be empty.
    std::function<void(const std::string &)> log;
    // Where requests' speech is kept for the next saves; none for no cache.
    tts::SpeechCache *speechCache = nullptr;
};

} // namespace talvorin::jobs
