#include "jobs/connectiontest.h"

#include "jobs/settingscheck.h"
#include "tts/baidurequest.h"
#include "tts/jdrequest.h"

#include <QDateTime>

namespace talvorin::jobs {

namespace {
// What the test speaks: a word, the least a service bills.
const QString kTestWord = QStringLiteral("你好");
// A test gives up sooner than a job's request: the user is waiting for it.
const long kTestSeconds = 15;
} // namespace

std::optional<core::JobFailure> testConnection(const tts::ServiceSettings &settings,
                                               tts::Provider provider,
                                               const core::CancelFlag *cancel) {
    if (std::optional<core::JobFailure> unusable = unusableSetting(settings, provider))
        return unusable;
    const tts::SynthVoice voice = tts::resolveVoice(
        provider == tts::Provider::Jd ? QStringLiteral("静静-女声") : QStringLiteral("萱萱-女声"),
        tts::speedLabels()[0], tts::pitchLabels()[0]);
    try {
        if (provider == tts::Provider::Jd) {
            (void)tts::requestJdAudio(settings, kTestWord, voice.jdSpeed, voice.speaker, cancel,
                                      kTestSeconds); // the audio itself is not wanted
            return std::nullopt;
        }
        const QString token = tts::fetchBaiduToken(settings, cancel);
        const tts::HttpReply reply =
            tts::httpPost((settings.baiduTtsEndpoint + "/text2audio").toUtf8(),
                          tts::formEncode(tts::baiduTtsFields(
                              kTestWord, token, QDateTime::currentMSecsSinceEpoch(),
                              voice.baiduSpeed, voice.baiduPitch, voice.speaker)),
                          "application/x-www-form-urlencoded", tts::HttpLimits{5, kTestSeconds, 5},
                          settings.caFile, cancel);
        return tts::baiduReplyFailure(reply);
    } catch (const core::JobFailure &failure) {
        return failure;
    }
}

} // namespace talvorin::jobs
