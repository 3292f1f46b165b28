/*
 * Stands in for two speech services over HTTP and answers with real speech or with a fault the
 * request asks for. install() wraps the handlers in logging. Both synthesis handlers check fields
 * and credentials first, then the rate limit, then cut the fault marker out of the text and act on
 * it; what is left is checked for length and spoken through the speaker pool. A client of
 * /text2audio needs a token from /oauth/2.0/token first. Counts and tokens are shared between
 * requests under mutexes, while the speech to be logged stays with its thread.
 */
#include "speechd/speechservice.h"

#include "speechd/formbody.h"
#include "speechd/speechmaker.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextCodec>
#include <QUuid>
#include <chrono>
#include <optional>
#include <thread>

namespace talvorin::speechd {

namespace {

const char *kJson = "application/json";
// How long the speech of a synthesis reply plays, for the log (tests add it up).
// The speech made for the request this thread answers, for its log line.
thread_local std::optional<Speech> servedSpeech;

// Most refusals go out with status 200 and carry their error in the body, hence the default.
void reply(httplib::Response &response, const QJsonObject &body, int status = 200) {
    response.status = status;
    response.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), kJson);
}

// What each service answers when its backend is busy.
void replyBusy(httplib::Response &response, bool jd) {
    // The first form fails in the HTTP status too, the second in its body alone: a client that
    // looks only at the status would take it for a success.
    if (jd)
        reply(response, {{"code", "10503"}, {"msg", "service busy"}}, 503);
    else
        reply(response, {{"err_no", 503}, {"err_msg", "合成后端错误"}});
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// At one byte a second the trickle fault lasts about two minutes.
const size_t kTrickleBytes = 120;

// The services' own limits on one request's text.
const int kJdMaxTextBytes = 1024;
// Counted in GBK, the other limit in UTF-8. A common Chinese character takes 2 bytes here and 3
// there, so 511 of them pass here (1022 bytes) and 341 there (1023).
const int kBaiduMaxTextBytes = 1023;

QTextCodec *gbk() {
    static QTextCodec *codec = QTextCodec::codecForName("GBK");
    return codec;
}

const QStringList kJdQueryKeys{"Service-Type", "Request-Id", "Sequence-Id", "Protocol",
                               "Net-State",    "Applicator", "Property",    "appkey",
                               "timestamp",    "sign"};
// All must be present, but aue, vol, lan, ctp and cuid do not change the reply.
const QStringList kBaiduTtsFields{"tex", "tok", "cuid", "ctp", "lan",
                                  "aue", "vol", "spd",  "pit", "per"};

QString param(const httplib::Request &request, const char *key) {
    return QString::fromStdString(request.get_param_value(key));
}

} // namespace

// log_ takes the keys from keys_, because the parameter has been moved from by then; keys_ must
// therefore stay declared before log_ in the class. Constructing speakers_ already forks the
// speakers' parent process.
SpeechService::SpeechService(ServiceKeys keys, QString logPath, int latencyMs, QString defaultFault,
                             int sampleRate, int rateLimit, int speakers, int speakerAnswerMs)
    : keys_(std::move(keys)), log_(std::move(logPath), {keys_.jdAppKey, keys_.jdSecretKey,
                                                        keys_.baiduApiKey, keys_.baiduSecretKey}),
      latencyMs_(latencyMs), defaultFault_(std::move(defaultFault)), sampleRate_(sampleRate),
      rateLimit_(rateLimit), speakers_(speakers, speakerAnswerMs) {}

// A sliding window of one second, separate for each service; zero or less turns it off. With a
// limit of 2 and requests at 0.0 s and 0.3 s, one at 0.9 s is refused and one at 1.0 s passes, the
// first having left the window. Refused requests are not counted, but those that go on to a fault
// are.
bool SpeechService::refuseOverRate(httplib::Response &response, bool jd) const {
    if (rateLimit_ <= 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(countsMutex_);
        auto &times = answered_[jd ? 0 : 1];
        const auto now = std::chrono::steady_clock::now();
        while (!times.empty() && now - times.front() >= std::chrono::seconds(1))
            times.pop_front();
        // Counted and recorded under one lock, so two threads cannot both take the last place.
        if (static_cast<int>(times.size()) < rateLimit_) {
            times.push_back(now);
            return false;
        }
    }
    if (jd)
        reply(response, {{"code", "10429"}, {"msg", "qps limit reached"}}, 429);
    else
        reply(response, {{"error_code", 18}, {"error_msg", "Open api qps request limit reached"}});
    return true;
}

// An empty result means that the busy reply is already in the response and the handler has only to
// return. Failures other than a hung speaker are not caught here.
std::optional<Speech> SpeechService::speak(const QString &text, SpeechStyle style, bool hangs,
                                           httplib::Response &response, bool jd) const {
    if (sampleRate_ > 0)
        style.sampleRate = sampleRate_;
    // A test's #volume:N# speaks the request N dB louder, without the marker.
    static const QRegularExpression volume("#volume:(-?[0-9]+)#");
    QString spoken = text;
    // The first marker sets the gain, yet all are cut out: "#volume:6#a#volume:-3#b" speaks "ab"
    // at +6 dB, about twice the amplitude.
    if (const QRegularExpressionMatch m = volume.match(spoken); m.hasMatch()) {
        style.gainDb = m.captured(1).toInt();
        spoken.remove(volume);
    }
    try {
        // Kept in servedSpeech as well, where the wrapper made by install() finds it for the log.
        servedSpeech = makeSpeechMp3(spoken, style, speakers_, hangs);
    } catch (const SpeakerHung &) {
        replyBusy(response, jd);
        return std::nullopt;
    }
    return servedSpeech;
}

// The handlers hold this, so the service must outlive the server's use of them.
void SpeechService::install(httplib::Server &server) {
    // Each request is logged as soon as its body is in, before any delay, and
    // again with its serving time once answered.
    auto logged =
        [this](void (SpeechService::*handler)(const httplib::Request &, httplib::Response &)) {
            return [this, handler](const httplib::Request &q, httplib::Response &r) {
                log_.write(q);
                QElapsedTimer timer;
                timer.start();
                // A server thread may answer many requests; without the reset, one that made no
                // speech would be logged with the speech of an earlier one.
                servedSpeech.reset();
                (this->*handler)(q, r);
                log_.writeServed(q.path, timer.elapsed(), servedSpeech ? &*servedSpeech : nullptr);
            };
        };
    server.Post("/jdai/tts", logged(&SpeechService::jdTts));
    server.Post("/oauth/2.0/token", logged(&SpeechService::baiduToken));
    server.Post("/text2audio", logged(&SpeechService::baiduTts));
}

// Gives the fault named by the first marker and strips them all from the text:
// "#fault:delay:500#hello" returns "delay:500" and leaves "hello". A marker takes precedence over
// the default fault.
QString SpeechService::takeFault(QString &text) const {
    static const QRegularExpression marker("#fault:([a-z0-9:]+)#");
    const QRegularExpressionMatch m = marker.match(text);
    if (!m.hasMatch())
        return defaultFault_;
    text.remove(marker);
    return m.captured(1);
}

// True means the response is filled and the handler must stop; false lets the request go on to be
// spoken. The latency applies either way.
bool SpeechService::applyFault(const QString &fault, const QString &text,
                               httplib::Response &response, bool jd) const {
    sleepMs(latencyMs_);
    if (fault.startsWith("flaky:") || fault.startsWith("flakydrop:")) {
        int seen = 0;
        {
            std::lock_guard<std::mutex> lock(countsMutex_);
            // Counted by the text as sent, markers included, and across both services: the same
            // sentence with another marker starts its own count.
            seen = ++flakySeen_[text];
        }
        // With "flaky:2" the first two requests fail and the third passes.
        if (seen > fault.section(':', 1).toInt())
            return false;
        // A network that fails now and then, rather than a busy service.
        if (fault.startsWith("flakydrop:")) {
            // Promises 4096 bytes and gives up before sending one, so the client sees the
            // connection break in the middle of a reply.
            response.set_content_provider(
                4096, "application/octet-stream",
                [](size_t, size_t, httplib::DataSink &) { return false; });
            return true;
        }
        replyBusy(response, jd);
        return true;
    }
    if (fault.startsWith("delay:")) {
        sleepMs(fault.mid(6).toInt());
        return false;
    }
    if (fault == "error") {
        if (jd)
            reply(response, {{"code", "10011"}, {"msg", "fault injected"}});
        else
            reply(response, {{"err_no", 500}, {"err_msg", "fault injected"}});
    } else if (fault == "nonjson") {
        // No status is set, so this page arrives as a success, with HTML where the client expects
        // JSON or audio.
        response.set_content("<html><body>502 Bad Gateway</body></html>", "text/html");
    } else if (fault.startsWith("status:")) {
        response.status = fault.mid(7).toInt();
        response.set_content("<html><body>" + fault.mid(7).toStdString() + "</body></html>",
                             "text/html");
    } else if (fault == "trickle") {
        // One byte a second keeps every stall rule quiet; only an overall
        // limit ends the wait. Bounded, so the service never hangs itself.
        response.set_chunked_content_provider(jd ? kJson : "audio/mp3",
                                              [](size_t offset, httplib::DataSink &sink) {
                                                  // The server calls this again and again after the
                                                  // handler has returned, with offset the number of
                                                  // bytes sent so far; it captures nothing that ends
                                                  // with the handler.
                                                  if (offset >= kTrickleBytes) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  sleepMs(1000);
                                                  return sink.write("x", 1);
                                              });
    } else if (fault == "empty") {
        response.set_content("", jd ? kJson : "audio/mp3");
    } else if (fault == "drop") {
        response.set_content_provider(4096, "application/octet-stream",
                                      [](size_t, size_t, httplib::DataSink &) { return false; });
    } else {
        // Also reached by "hang", "badbase64" and "noaudio", which the handlers act on later. An
        // unknown name does nothing, so such a marker switches the default fault off for one
        // request.
        return false;
    }
    return true;
}

void SpeechService::jdTts(const httplib::Request &request, httplib::Response &response) {
    for (const QString &key : kJdQueryKeys) {
        if (!request.has_param(key.toStdString().c_str()))
            return reply(response, {{"code", "10001"}, {"msg", "missing parameter " + key}});
    }
    const QString timestamp = param(request, "timestamp");
    // toHex() gives lower-case digits and the comparison is case-sensitive, so a signature in
    // upper case is refused.
    const QString expected =
        QCryptographicHash::hash((keys_.jdSecretKey + timestamp).toUtf8(), QCryptographicHash::Md5)
            .toHex();
    if (param(request, "appkey") != keys_.jdAppKey || param(request, "sign") != expected)
        return reply(response, {{"code", "10047"}, {"msg", "invalid sign"}});
    const QJsonObject property =
        QJsonDocument::fromJson(param(request, "Property").toUtf8()).object();
    const QJsonObject parameters = property.value("parameters").toObject();
    // Both must be JSON numbers: "0" in quotes is refused. A Property that does not parse becomes
    // an empty object and ends here too.
    if (!parameters.value("sp").isDouble() || !parameters.value("tim").isDouble())
        return reply(response, {{"code", "10002"}, {"msg", "invalid Property"}});
    // Only time-based (version 1) UUIDs pass; a malformed one parses to a null UUID and is refused
    // as well.
    if (QUuid(param(request, "Request-Id")).version() != QUuid::Time)
        return reply(response, {{"code", "10003"}, {"msg", "invalid Request-Id"}});

    QString text = QString::fromUtf8(request.body.data(), static_cast<int>(request.body.size()));
    if (refuseOverRate(response, true))
        return;
    // Kept before takeFault() strips the markers, since the flaky faults count by it.
    const QString sent = text;
    const QString fault = takeFault(text);
    if (applyFault(fault, sent, response, true))
        return;
    if (text.trimmed().isEmpty())
        return reply(response, {{"code", "10004"}, {"msg", "empty text"}});
    // This refusal says "ok" outside and has its error in the inner status, so a client must check
    // both. A volume marker is still in the text and counts towards the limit.
    if (text.toUtf8().size() > kJdMaxTextBytes)
        return reply(response,
                     {{"code", "10000"},
                      {"msg", "ok"},
                      {"result", QJsonObject{{"status", 30204}, {"message", "text too long"}}}});
    const QString tim = QString::number(parameters.value("tim").toInt());
    // For "hang" the speaker stops itself, the pool's time limit runs out and speak() sends the
    // busy reply.
    const std::optional<Speech> speech = speak(
        text, jdStyle(tim, parameters.value("sp").toDouble()), fault == "hang", response, true);
    if (!speech)
        return;
    const QByteArray &mp3 = speech->mp3;
    // These two faults spoil only the audio field: the speech is made and logged as usual, and the
    // status still says 0.
    QJsonObject result{{"status", 0}, {"index", -1}};
    if (fault == "badbase64")
        result.insert("audio", "@@not*base64@@");
    else if (fault != "noaudio")
        result.insert("audio", QString::fromLatin1(mp3.toBase64()));
    reply(response, {{"code", "10000"}, {"msg", "ok"}, {"result", result}});
}

void SpeechService::baiduToken(const httplib::Request &request, httplib::Response &response) {
    const auto form = parseForm(QByteArray::fromStdString(request.body));
    if (formValue(form, "grant_type") != "client_credentials" ||
        formValue(form, "client_id") != keys_.baiduApiKey ||
        formValue(form, "client_secret") != keys_.baiduSecretKey)
        return reply(response,
                     {{"error", "invalid_client"}, {"error_description", "unknown client id"}},
                     401);
    const QString token = "24." + QUuid::createUuid().toString(QUuid::Id128);
    {
        std::lock_guard<std::mutex> lock(tokensMutex_);
        // Stored before the reply goes out, so the client can use the token at once.
        tokens_.insert(token);
    }
    reply(response,
          {{"access_token", token}, {"expires_in", 2592000}, {"scope", "audio_tts_post"}});
}

void SpeechService::baiduTts(const httplib::Request &request, httplib::Response &response) {
    const auto form = parseForm(QByteArray::fromStdString(request.body));
    for (const QString &field : kBaiduTtsFields) {
        if (!hasField(form, field))
            return reply(response, {{"err_no", 501}, {"err_msg", "missing " + field}});
    }
    bool known = false;
    {
        // Held for the lookup alone, so a slow synthesis does not keep other requests from their
        // tokens.
        std::lock_guard<std::mutex> lock(tokensMutex_);
        known = tokens_.contains(formValue(form, "tok"));
    }
    if (!known)
        return reply(response, {{"err_no", 502}, {"err_msg", "authentication failed."}});

    QString text = formValue(form, "tex");
    if (refuseOverRate(response, false))
        return;
    const QString sent = text;
    const QString fault = takeFault(text);
    if (applyFault(fault, sent, response, false))
        return;
    if (text.trimmed().isEmpty())
        return reply(response, {{"err_no", 513}, {"err_msg", "text is empty"}});
    // Checked before the length, because fromUnicode() replaces what GBK lacks and would measure a
    // different text.
    if (!gbk()->canEncode(text))
        return reply(response, {{"err_no", 503}, {"err_msg", "合成后端错误"}});
    if (gbk()->fromUnicode(text).size() > kBaiduMaxTextBytes)
        return reply(response, {{"err_no", 501}, {"err_msg", "text too long"}});
    // A spd and pit of 5 give rate 300 and pitch 50 before the voice's own offset. A value that is
    // no number counts as 0, which gives 150 and 10.
    const std::optional<Speech> speech =
        speak(text,
              baiduStyle(formValue(form, "per"), formValue(form, "spd").toInt(),
                         formValue(form, "pit").toInt()),
              fault == "hang", response, false);
    if (!speech)
        return;
    // Success is the bare MP3 while refusals are JSON, so a client tells them apart by the content
    // type.
    response.set_content(speech->mp3.constData(), static_cast<size_t>(speech->mp3.size()),
                         "audio/mp3");
}

} // namespace talvorin::speechd
