#pragma once

#include "speechd/speechmaker.h"

#include "speechd/requestlog.h"
#include "speechd/speakerpool.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <chrono>
#include <deque>
#include <httplib.h>
#include <mutex>
#include <optional>

namespace talvorin::speechd {

struct ServiceKeys {
    QString jdAppKey;
    QString jdSecretKey;
    QString baiduApiKey;
    QString baiduSecretKey;
};

// Stands in for the JD and Baidu speech services: checks what they check,
// answers in their shapes, and speaks with espeak-ng.
//
// Faults for tests, either for every synthesis request (defaultFault) or for
// one request through a marker "#fault:KIND#" in its text:
//   delay:MS   answer normally after MS milliseconds
//   error      the service's JSON error reply
//   nonjson    an HTML body
//   status:N   an HTML page with the HTTP status N
//   trickle    one byte a second, for two minutes
//   empty      an empty body
//   drop       close the connection in the middle of the reply
//   badbase64  (JD) an audio value that is not Base64
//   noaudio    (JD) a result without audio
//   flaky:K    the first K requests of the same text fail as a busy service
//              does (JD: HTTP 503; Baidu: err_no 503), later ones are answered
//   hang       the speaker of the request hangs; once its bound has passed
//              it is killed and the request fails as a busy service's
//
// With a rate limit it answers at most that many synthesis requests a second
// per service (a sliding second) and refuses the rest as the real services
// do: JD with HTTP 429 and a JSON body, Baidu with error_code 18.
class SpeechService {
public:
    // sampleRate, when not 0, replaces the rate each service sends its MP3 at;
    // speakers: how many requests are spoken at once; speakerAnswerMs: how
    // long a speaker may take before it is taken for hung.
    SpeechService(ServiceKeys keys, QString logPath, int latencyMs, QString defaultFault,
                  int sampleRate = 0, int rateLimit = 0, int speakers = 10,
                  int speakerAnswerMs = 30000);
    void install(httplib::Server &server);

private:
    void jdTts(const httplib::Request &request, httplib::Response &response);
    void baiduToken(const httplib::Request &request, httplib::Response &response);
    void baiduTts(const httplib::Request &request, httplib::Response &response);
    // Strips a fault marker from the text; returns the fault in force.
    QString takeFault(QString &text) const;
    // Applies delay and transport faults; true when the reply has been made.
    // text: the request's text as sent, which a flaky fault counts by.
    bool applyFault(const QString &fault, const QString &text, httplib::Response &response,
                    bool jd) const;
    // True (and the refusal made) when the service's rate limit is reached.
    bool refuseOverRate(httplib::Response &response, bool jd) const;
    // The speech of the text, or nothing, with the busy reply made, when its
    // speaker hung.
    std::optional<Speech> speak(const QString &text, SpeechStyle style, bool hangs,
                                httplib::Response &response, bool jd) const;

    ServiceKeys keys_;
    RequestLog log_;
    int latencyMs_;
    QString defaultFault_;
    int sampleRate_;
    int rateLimit_;
    mutable SpeakerPool speakers_;
    std::mutex tokensMutex_;
    QSet<QString> tokens_;
    mutable std::mutex countsMutex_;
    // Requests seen per flaky text; answer times per service in the last second.
    mutable QHash<QString, int> flakySeen_;
    mutable std::deque<std::chrono::steady_clock::time_point> answered_[2];
};

} // namespace talvorin::speechd
