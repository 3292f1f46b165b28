#pragma once

#include "core/cancelflag.h"
#include "core/jobfailure.h"
#include "tts/servicesettings.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace talvorin::jobs {

// What a job body hands the runner besides its result, which the front end
// keeps itself: a failure the job got past with its main result made (the
// music could not be mixed, the speech is saved without it), for the user to
// be told; none for a job that met nothing.
using JobWarning = std::optional<core::JobFailure>;

// How a job ended, for a front end to put into its words. No service key
// stands in its failure or its warning.
struct JobOutcome {
    enum class End { Done, Failed, Stopped };
    End end = End::Done;
    // What a job that was done got past (its body's warning).
    JobWarning warning;
    // Why it failed; none when it did not, or when what it threw was no
    // JobFailure (an unforeseen failure).
    std::optional<core::JobFailure> failure;
};

// Runs a job's body and turns whatever it throws into an outcome: a job whose
// cancel flag was set has stopped, whatever it threw on the way out (an
// ffmpeg run ended by the stop looks like an ffmpeg failure); any other
// exception is a failure. The English detail goes to log. Both front ends run
// their jobs through here.
JobOutcome runJob(const std::function<JobWarning()> &body, const core::CancelFlag &cancel,
                  const tts::ServiceSettings &keys,
                  const std::function<void(const std::string &)> &log);

// The text with every service key of the settings blanked out.
QString withoutKeys(QString text, const tts::ServiceSettings &keys);

} // namespace talvorin::jobs
