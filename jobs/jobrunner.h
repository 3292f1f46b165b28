#pragma once

#include "cancelflag.h"
#include "jobresult.h"
#include "servicesettings.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>

// How a job ended, for a front end to put into its words. No service key
// stands in its failure or its warning (made.warning).
struct JobOutcome {
    enum class End { Done, Failed, Stopped };
    End end = End::Done;
    JobResult made;
    // Why it failed; none when it did not, or when what it threw was no
    // JobFailure (an unforeseen failure).
    std::optional<JobFailure> failure;
};

// Runs a job's body and turns whatever it throws into an outcome: a job whose
// cancel flag was set has stopped, whatever it threw on the way out (an
// ffmpeg run ended by the stop looks like an ffmpeg failure); any other
// exception is a failure. The English detail goes to log. Both front ends run
// their jobs through here.
JobOutcome runJob(const std::function<JobResult()> &body, const CancelFlag &cancel,
                  const ServiceSettings &keys, const std::function<void(const std::string &)> &log);

// The text with every service key of the settings blanked out.
QString withoutKeys(QString text, const ServiceSettings &keys);
