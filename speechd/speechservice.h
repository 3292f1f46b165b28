#pragma once

#include "speechmaker.h"

#include "requestlog.h"

#include <QSet>
#include <QString>
#include <httplib.h>
#include <mutex>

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
class SpeechService {
public:
    // sampleRate, when not 0, replaces the rate each service sends its MP3 at.
    SpeechService(ServiceKeys keys, QString logPath, int latencyMs, QString defaultFault,
                  int sampleRate = 0);
    void install(httplib::Server &server);

private:
    void jdTts(const httplib::Request &request, httplib::Response &response);
    void baiduToken(const httplib::Request &request, httplib::Response &response);
    void baiduTts(const httplib::Request &request, httplib::Response &response);
    // Strips a fault marker from the text; returns the fault in force.
    QString takeFault(QString &text) const;
    // Applies delay and transport faults; true when the reply has been made.
    bool applyFault(const QString &fault, httplib::Response &response, bool jd) const;
    Speech speak(const QString &text, SpeechStyle style) const;

    ServiceKeys keys_;
    RequestLog log_;
    int latencyMs_;
    QString defaultFault_;
    int sampleRate_;
    std::mutex tokensMutex_;
    QSet<QString> tokens_;
};
