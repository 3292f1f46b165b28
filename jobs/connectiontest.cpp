#include "jobs/connectiontest.h"

#include "jobs/settingscheck.h"
#include "tts/baidurequest.h"
#include "tts/jdrequest.h"

#include <QDateTime>

namespace {
// What the test speaks: a word, the least a service bills.
const QString kTestWord = QStringLiteral("你好");
// A test gives up sooner than a job's request: the user is waiting for it.
const long kTestSeconds = 15;
} // namespace

std::optional<JobFailure> testConnection(const ServiceSettings &settings, Provider provider,
                                         const CancelFlag *cancel) {
    if (std::optional<JobFailure> unusable = unusableSetting(settings, provider))
        return unusable;
    const SynthVoice voice = resolveVoice(provider == Provider::Jd ? QStringLiteral("静静-女声")
                                                                   : QStringLiteral("萱萱-女声"),
                                          speedLabels()[0], pitchLabels()[0]);
    try {
        if (provider == Provider::Jd) {
            (void)requestJdAudio(settings, kTestWord, voice.jdSpeed, voice.speaker, cancel,
                                 kTestSeconds); // the audio itself is not wanted
            return std::nullopt;
        }
        const QString token = fetchBaiduToken(settings, cancel);
        const HttpReply reply = httpPost(
            (settings.baiduTtsEndpoint + "/text2audio").toUtf8(),
            formEncode(baiduTtsFields(kTestWord, token, QDateTime::currentMSecsSinceEpoch(),
                                      voice.baiduSpeed, voice.baiduPitch, voice.speaker)),
            "application/x-www-form-urlencoded", HttpLimits{5, kTestSeconds, 5}, settings.caFile,
            cancel);
        return baiduReplyFailure(reply);
    } catch (const JobFailure &failure) {
        return failure;
    }
}
