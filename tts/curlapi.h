#pragma once

#include <curl/curl.h>

namespace talvorin::tts {

// libcurl, loaded the first time a request is made rather than when the
// program starts: with its two dozen libraries it would cost the window a
// noticeable part of its start-up.
struct CurlApi {
    CURLcode (*global_init)(long flags);
    CURL *(*easy_init)();
    void (*easy_cleanup)(CURL *handle);
    void (*easy_reset)(CURL *handle);
    CURLcode (*easy_setopt)(CURL *handle, CURLoption option, ...);
    CURLcode (*easy_getinfo)(CURL *handle, CURLINFO info, ...);
    const char *(*easy_strerror)(CURLcode code);
    curl_slist *(*slist_append)(curl_slist *list, const char *text);
    void (*slist_free_all)(curl_slist *list);
    curl_version_info_data *(*version_info)(CURLversion version);
    CURLM *(*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM *multi);
    CURLMcode (*multi_add_handle)(CURLM *multi, CURL *handle);
    CURLMcode (*multi_remove_handle)(CURLM *multi, CURL *handle);
    CURLMcode (*multi_perform)(CURLM *multi, int *running);
    CURLMcode (*multi_poll)(CURLM *multi, struct curl_waitfd extra[], unsigned int count,
                            int timeoutMs, int *ready);
    CURLMsg *(*multi_info_read)(CURLM *multi, int *left);
};

// The loaded and initialised library; throws HttpError (ServiceUnreachable)
// when libcurl cannot be loaded.
const CurlApi &curl();

} // namespace talvorin::tts
