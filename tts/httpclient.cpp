#include "tts/httpclient.h"

#include "core/cancelflag.h"
#include "tts/curlapi.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <vector>

namespace talvorin::tts {

namespace {

// Watches an exchange on libcurl's progress callback: a cancelled job aborts
// it, and once the body has gone out it fails when no reply byte arrives for
// the stall limit.
struct Watch {
    const core::CancelFlag *cancel = nullptr;
    long stallSeconds = 0;
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    curl_off_t uploaded = -1;
    curl_off_t downloaded = -1;
    bool stalled = false;
    bool cancelled = false;
};

int watchExchange(void *userdata, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto *watch = static_cast<Watch *>(userdata);
    if (watch->cancel && watch->cancel->cancelled()) {
        watch->cancelled = true;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (ulnow != watch->uploaded || dlnow != watch->downloaded) {
        watch->uploaded = ulnow;
        watch->downloaded = dlnow;
        watch->lastActivity = now;
        return 0;
    }
    watch->stalled = watch->stallSeconds > 0 &&
                     now - watch->lastActivity > std::chrono::seconds(watch->stallSeconds);
    return watch->stalled ? 1 : 0;
}

// The services' connections are kept open between requests; a child
// program started meanwhile (ffmpeg, ffprobe, the desktop's opener) must not
// inherit them, whoever starts it and however. Connections are opened so.
curl_socket_t openClosingOnExec(void *, curlsocktype, struct curl_sockaddr *address) {
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// libcurl's own socket pairs (its resolver's, its wake-up pair) are opened
// without close-on-exec: every socket of the process gets it after a request.
void closeSocketsOnExec() {
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::Files | QDir::System)) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        struct stat info {};
        if (ok && fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode))
            fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
}

// Notes the one header the clients act on: Retry-After in seconds (the
// HTTP-date form is not used by the speech services).
size_t readHeader(char *data, size_t size, size_t count, void *userdata) {
    const QByteArray line = QByteArray(data, static_cast<int>(size * count)).trimmed();
    const int colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == "retry-after") {
        bool ok = false;
        const double seconds = line.mid(colon + 1).trimmed().toDouble(&ok);
        if (ok && seconds > 0)
            static_cast<HttpReply *>(userdata)->retryAfterSeconds = seconds;
    }
    return size * count;
}

size_t appendToBuffer(char *data, size_t size, size_t count, void *userdata) {
    static_cast<QByteArray *>(userdata)->append(data, static_cast<int>(size * count));
    return size * count;
}

// libcurl's CAINFO replaces the default bundle, so the extra CA is added by
// handing curl the system bundle and the extra certificate together.
QByteArray trustBundle(const QString &caFile) {
    QByteArray bundle;
    const curl_version_info_data *info = curl().version_info(CURLVERSION_NOW);
    if (info->cainfo) {
        QFile system(QString::fromLocal8Bit(info->cainfo));
        if (system.open(QIODevice::ReadOnly))
            bundle = system.readAll() + '\n';
    }
    QFile extra(caFile);
    if (!extra.open(QIODevice::ReadOnly))
        throw HttpError(core::FailureKind::CertificateUntrusted,
                        "cannot read the CA certificate file " + caFile.toStdString());
    return bundle + extra.readAll();
}

// Options that keep the exchange safe; one that does not take is an error,
// never a silent fallback to something weaker.
template <typename Value> void require(CURL *h, CURLoption option, Value value, const char *name) {
    const CURLcode rc = curl().easy_setopt(h, option, value);
    if (rc != CURLE_OK)
        throw HttpError(core::FailureKind::ServiceUnreachable,
                        std::string("cannot set ") + name + ": " + curl().easy_strerror(rc));
}

core::FailureKind kindOf(CURLcode rc) {
    switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
        return core::FailureKind::ServiceTimeout;
    case CURLE_ABORTED_BY_CALLBACK:
        return core::FailureKind::Cancelled;
    // The service was reached and then the exchange broke off: no address
    // to check, a network or a service to try again.
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
        return core::FailureKind::ServiceDropped;
    // The server's certificate chain or name did not verify, or the trusted
    // certificates could not be loaded: no network fault, a trust setting.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return core::FailureKind::CertificateUntrusted;
    default:
        return core::FailureKind::ServiceUnreachable;
    }
}

// Idle handles kept for the next request. A handle keeps its connections
// open (in the multi handle it is run by), so a request to a service spoken
// to before skips the connect and the TLS handshake, and with it the parsing
// of the whole trusted store, which costs more processor than the request
// itself. A connection is reused only under the same trust settings; libcurl
// checks that the peer has not closed it, and retries once on a fresh
// connection when a reused one fails at once.
class HandlePool {
public:
    struct Pair {
        CURL *easy = nullptr;
        CURLM *multi = nullptr;
    };
    using Handle = std::unique_ptr<Pair, std::function<void(Pair *)>>;

    static HandlePool &instance() {
        static HandlePool pool;
        return pool;
    }

    // A handle with every option at its default, back in the pool when released.
    Handle take() {
        const CurlApi &api = curl();
        Pair pair;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!idle_.empty()) {
                pair = idle_.back();
                idle_.pop_back();
            }
        }
        if (!pair.easy) {
            pair.easy = api.easy_init();
            pair.multi = api.multi_init();
        }
        if (!pair.easy || !pair.multi) {
            discard(pair);
            throw HttpError(core::FailureKind::ServiceUnreachable, "cannot create an HTTP handle");
        }
        return Handle(new Pair(pair), [this](Pair *p) {
            release(*p);
            delete p;
        });
    }

    ~HandlePool() {
        for (const Pair &pair : idle_)
            discard(pair);
    }

private:
    // As many as a job sends at once; each keeps its connections open on the
    // services, so the pool stays small.
    static constexpr size_t kMostIdle = 10;

    static void discard(const Pair &pair) {
        if (pair.easy)
            curl().easy_cleanup(pair.easy);
        if (pair.multi)
            curl().multi_cleanup(pair.multi);
    }

    // Reset at once: an idle handle must not point at the finished request's buffers.
    void release(const Pair &pair) {
        curl().easy_reset(pair.easy);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (idle_.size() < kMostIdle) {
                idle_.push_back(pair);
                return;
            }
        }
        discard(pair);
    }

    std::mutex mutex_;
    std::vector<Pair> idle_;
};

// How often a request in flight looks at its job's cancel flag: libcurl's own
// progress callback comes only once a second while the service is silent,
// too late for a stop that must take effect within one.
const int kCancelPollMs = 50;

// Runs the exchange to its end, or until the job is stopped.
CURLcode performWatched(const CurlApi &api, const HandlePool::Pair &pair, Watch &watch) {
    if (api.multi_add_handle(pair.multi, pair.easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    int running = 1;
    while (true) {
        if (api.multi_perform(pair.multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0)
            break;
        if (watch.cancel && watch.cancel->cancelled()) {
            watch.cancelled = true;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        api.multi_poll(pair.multi, nullptr, 0, kCancelPollMs, nullptr);
    }
    if (running == 0) {
        int left = 0;
        while (CURLMsg *message = api.multi_info_read(pair.multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == pair.easy)
                result = message->data.result;
        }
    }
    api.multi_remove_handle(pair.multi, pair.easy);
    return result;
}

} // namespace

HttpReply httpPost(const QByteArray &url, const QByteArray &body, const QByteArray &contentType,
                   const HttpLimits &limits, const QString &caFile,
                   const core::CancelFlag *cancel) {
    const CurlApi &api = curl();
    const HandlePool::Handle handle = HandlePool::instance().take();

    struct curl_slist *rawHeaders = nullptr;
    rawHeaders = api.slist_append(rawHeaders, contentType.isEmpty()
                                                  ? "Content-Type:"
                                                  : ("Content-Type: " + contentType).constData());
    std::unique_ptr<curl_slist, void (*)(curl_slist *)> headers(rawHeaders, api.slist_free_all);
    HttpReply reply;
    char errorText[CURL_ERROR_SIZE] = {0};
    CURL *h = handle->easy;
    api.easy_setopt(h, CURLOPT_URL, url.constData());
    api.easy_setopt(h, CURLOPT_POST, 1L);
    api.easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
    api.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    api.easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    api.easy_setopt(h, CURLOPT_WRITEFUNCTION, appendToBuffer);
    api.easy_setopt(h, CURLOPT_WRITEDATA, &reply.body);
    api.easy_setopt(h, CURLOPT_HEADERFUNCTION, readHeader);
    api.easy_setopt(h, CURLOPT_HEADERDATA, &reply);
    api.easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    require(h, CURLOPT_NOSIGNAL, 1L, "NOSIGNAL");
    require(h, CURLOPT_OPENSOCKETFUNCTION, openClosingOnExec, "the socket opener");
    require(h, CURLOPT_PROTOCOLS_STR, "https", "the allowed protocols");
    require(h, CURLOPT_SSL_VERIFYPEER, 1L, "peer verification");
    require(h, CURLOPT_SSL_VERIFYHOST, 2L, "host verification");
    require(h, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds, "the connect time-out");
    require(h, CURLOPT_TIMEOUT, limits.totalSeconds, "the overall time-out");
    Watch watch{cancel, limits.stallSeconds};
    require(h, CURLOPT_XFERINFOFUNCTION, watchExchange, "the progress watch");
    require(h, CURLOPT_XFERINFODATA, &watch, "the progress watch");
    require(h, CURLOPT_NOPROGRESS, 0L, "the progress watch");
    QByteArray bundle;
    if (!caFile.isEmpty()) {
        bundle = trustBundle(caFile);
        curl_blob blob{bundle.data(), static_cast<size_t>(bundle.size()), CURL_BLOB_NOCOPY};
        require(h, CURLOPT_CAINFO_BLOB, &blob, "the CA certificate");
    }

    const CURLcode rc = performWatched(api, *handle, watch);
    closeSocketsOnExec();
    if (watch.cancelled)
        throw HttpError(core::FailureKind::Cancelled, "HTTP request cancelled");
    if (watch.stalled)
        throw HttpError(core::FailureKind::ServiceTimeout,
                        "HTTP request timed out waiting for reply data");
    if (rc != CURLE_OK) {
        // The error buffer names the host at most, never the query.
        throw HttpError(kindOf(rc), std::string("HTTP request failed: ") +
                                        (errorText[0] ? errorText : api.easy_strerror(rc)));
    }
    api.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
    char *type = nullptr;
    if (api.easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        reply.contentType = QByteArray(type);
    return reply;
}

} // namespace talvorin::tts
