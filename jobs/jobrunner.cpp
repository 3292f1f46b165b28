#include "jobrunner.h"

JobOutcome runJob(const std::function<JobWarning()> &body, const CancelFlag &cancel,
                  const ServiceSettings &keys, FrontEnd frontEnd,
                  const std::function<void(const std::string &)> &log) {
    JobOutcome outcome;
    const auto say = [&log](const std::string &line) {
        if (log)
            log(line);
    };
    try {
        const JobWarning warning = body();
        if (warning) {
            say(std::string("job ended with a warning: ") + warning->what());
            outcome.message = withoutKeys(warning->userMessage(frontEnd), keys);
        }
        return outcome;
    } catch (const JobFailure &e) {
        say((cancel.cancelled() ? "job stopped: " : "job failed: ") + std::string(e.what()));
        outcome.message = withoutKeys(e.userMessage(frontEnd), keys);
    } catch (const std::exception &e) {
        say("job failed: " + std::string(e.what()));
        outcome.message = unexpectedFailureMessage();
    }
    if (cancel.cancelled()) {
        outcome.end = JobOutcome::End::Stopped;
        outcome.message.clear();
    } else {
        outcome.end = JobOutcome::End::Failed;
    }
    return outcome;
}

QString withoutKeys(QString text, const ServiceSettings &keys) {
    for (const QString &key :
         {keys.jdAppKey, keys.jdSecretKey, keys.baiduApiKey, keys.baiduSecretKey}) {
        if (!key.isEmpty())
            text.replace(key, QStringLiteral("***"));
    }
    return text;
}
