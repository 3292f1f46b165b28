#include "jobs/jobrunner.h"

namespace talvorin::jobs {

JobOutcome runJob(const std::function<JobWarning()> &body, const core::CancelFlag &cancel,
                  const tts::ServiceSettings &keys,
                  const std::function<void(const std::string &)> &log) {
    JobOutcome outcome;
    const auto say = [&log](const std::string &line) {
        if (log)
            log(line);
    };
    const auto clean = [&keys](const QString &text) { return withoutKeys(text, keys); };
    try {
        const JobWarning warning = body();
        if (warning) {
            say(std::string("job ended with a warning: ") + warning->what());
            outcome.warning = warning->cleaned(clean);
        }
        return outcome;
    } catch (const core::JobFailure &e) {
        say((cancel.cancelled() ? "job stopped: " : "job failed: ") + std::string(e.what()));
        outcome.failure = e.cleaned(clean);
    } catch (const std::exception &e) {
        say("job failed: " + std::string(e.what()));
    }
    if (cancel.cancelled()) {
        outcome.end = JobOutcome::End::Stopped;
        outcome.failure.reset();
    } else {
        outcome.end = JobOutcome::End::Failed;
    }
    return outcome;
}

QString withoutKeys(QString text, const tts::ServiceSettings &keys) {
    for (const QString &key :
         {keys.jdAppKey, keys.jdSecretKey, keys.baiduApiKey, keys.baiduSecretKey}) {
        if (!key.isEmpty())
            text.replace(key, QStringLiteral("***"));
    }
    return text;
}

} // namespace talvorin::jobs
