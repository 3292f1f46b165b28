#include "httpclient.h"

#include <QFile>
#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Watches the wait for reply data: once the body has gone out, the exchange
// fails when no reply byte arrives for stallSeconds.
struct StallWatch {
    std::chrono::seconds limit;
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    curl_off_t uploaded = -1;
    curl_off_t downloaded = -1;
    bool stalled = false;
};

int checkStall(void *userdata, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto *watch = static_cast<StallWatch *>(userdata);
    const auto now = std::chrono::steady_clock::now();
    if (ulnow != watch->uploaded || dlnow != watch->downloaded) {
        watch->uploaded = ulnow;
        watch->downloaded = dlnow;
        watch->lastActivity = now;
        return 0;
    }
    watch->stalled = now - watch->lastActivity > watch->limit;
    return watch->stalled ? 1 : 0;
}

size_t appendToBuffer(char *data, size_t size, size_t count, void *userdata) {
    static_cast<QByteArray *>(userdata)->append(data, static_cast<int>(size * count));
    return size * count;
}

// libcurl's CAINFO replaces the default bundle, so the extra CA is added by
// handing curl the system bundle and the extra certificate together.
QByteArray trustBundle(const QString &caFile) {
    QByteArray bundle;
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    if (info->cainfo) {
        QFile system(QString::fromLocal8Bit(info->cainfo));
        if (system.open(QIODevice::ReadOnly))
            bundle = system.readAll() + '\n';
    }
    QFile extra(caFile);
    if (!extra.open(QIODevice::ReadOnly))
        throw HttpError("cannot read the CA certificate file " + caFile.toStdString());
    return bundle + extra.readAll();
}

} // namespace

QByteArray httpPost(const QByteArray &url, const QByteArray &body, const QByteArray &contentType,
                    const HttpLimits &limits, const QString &caFile) {
    initialiseCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        throw HttpError("cannot create an HTTP handle");

    struct curl_slist *rawHeaders = nullptr;
    rawHeaders = curl_slist_append(rawHeaders, contentType.isEmpty()
                                                   ? "Content-Type:"
                                                   : ("Content-Type: " + contentType).constData());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(rawHeaders,
                                                                        curl_slist_free_all);
    QByteArray reply;
    char errorText[CURL_ERROR_SIZE] = {0};
    CURL *h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendToBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    if (limits.totalSeconds > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT, limits.totalSeconds);
    StallWatch watch{std::chrono::seconds(limits.stallSeconds)};
    if (limits.stallSeconds > 0) {
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, checkStall);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &watch);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
    QByteArray bundle;
    if (!caFile.isEmpty()) {
        bundle = trustBundle(caFile);
        curl_blob blob{bundle.data(), static_cast<size_t>(bundle.size()), CURL_BLOB_NOCOPY};
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    }

    const CURLcode rc = curl_easy_perform(h);
    if (watch.stalled)
        throw HttpError("HTTP request timed out waiting for reply data");
    if (rc != CURLE_OK) {
        // The error buffer names the host at most, never the query.
        throw HttpError(std::string("HTTP request failed: ") +
                        (errorText[0] ? errorText : curl_easy_strerror(rc)));
    }
    return reply;
}
