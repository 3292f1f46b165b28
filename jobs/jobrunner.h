#pragma once

#include "cancelflag.h"
#include "jobfailure.h"
#include "servicesettings.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>

// What a job body hands the runner besides its result, which the front end
// keeps itself: a failure the job got past with its main result made (the
// music could not be mixed, the speech is saved without it), for the user to
// be told; none for a job that met nothing.
using JobWarning = std::optional<JobFailure>;

// How a job ended, as a front end shows it.
struct JobOutcome {
    enum class End { Done, Failed, Stopped };
    End end = End::Done;
    // For the user: why it failed, or the warning of one that got past a
    // failure; no service key ever stands in it. Empty otherwise.
    QString message;
};

// Runs a job's body and turns whatever it throws into an outcome: a job whose
// cancel flag was set has stopped, whatever it threw on the way out (an
// ffmpeg run ended by the stop looks like an ffmpeg failure); any other
// exception is a failure in the front end's words. The English detail goes to
// log. Both front ends run their jobs through here.
JobOutcome runJob(const std::function<JobWarning()> &body, const CancelFlag &cancel,
                  const ServiceSettings &keys, FrontEnd frontEnd,
                  const std::function<void(const std::string &)> &log);

// The text with every service key of the settings blanked out.
QString withoutKeys(QString text, const ServiceSettings &keys);
