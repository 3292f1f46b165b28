/*
 * Fills a table of libcurl entry points by loading the shared library at run time, so callers go
 * through function pointers instead of linked symbols. The first call to curl() loads, resolves
 * and initialises; later calls return the same table or throw.
 */
#include "tts/curlapi.h"

#include "tts/httpclient.h"

#include <QLibrary>
#include <mutex>

namespace talvorin::tts {

namespace {

// Fn is deduced from the table field, so the pointer gets that field's signature. ok only goes
// from true to false: one missing symbol fails the whole load.
template <typename Fn> void resolve(QLibrary &library, const char *name, Fn *fn, bool *ok) {
    *fn = reinterpret_cast<Fn>(library.resolve(name));
    *ok = *ok && *fn != nullptr;
}

} // namespace

const CurlApi &curl() {
    static CurlApi api{};
    static bool loaded = false;
    static std::once_flag once;
    // Concurrent first callers wait here until the load has ended. An early return counts as done
    // too, so a failed load is not tried again.
    std::call_once(once, [] {
        // The library the build linked against at compile time: libcurl.so.4.
        QLibrary library(QStringLiteral("curl"), 4);
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!library.load())
            return;
        // The pointers outlive the local library object, since QLibrary does not unload on
        // destruction.
        bool ok = true;
        resolve(library, "curl_global_init", &api.global_init, &ok);
        resolve(library, "curl_easy_init", &api.easy_init, &ok);
        resolve(library, "curl_easy_cleanup", &api.easy_cleanup, &ok);
        resolve(library, "curl_easy_reset", &api.easy_reset, &ok);
        resolve(library, "curl_easy_setopt", &api.easy_setopt, &ok);
        resolve(library, "curl_easy_getinfo", &api.easy_getinfo, &ok);
        resolve(library, "curl_easy_strerror", &api.easy_strerror, &ok);
        resolve(library, "curl_slist_append", &api.slist_append, &ok);
        resolve(library, "curl_slist_free_all", &api.slist_free_all, &ok);
        resolve(library, "curl_version_info", &api.version_info, &ok);
        resolve(library, "curl_multi_init", &api.multi_init, &ok);
        resolve(library, "curl_multi_cleanup", &api.multi_cleanup, &ok);
        resolve(library, "curl_multi_add_handle", &api.multi_add_handle, &ok);
        resolve(library, "curl_multi_remove_handle", &api.multi_remove_handle, &ok);
        resolve(library, "curl_multi_perform", &api.multi_perform, &ok);
        resolve(library, "curl_multi_poll", &api.multi_poll, &ok);
        resolve(library, "curl_multi_info_read", &api.multi_info_read, &ok);
        // global_init may be null unless ok is true, so ok is tested first.
        loaded = ok && api.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    if (!loaded)
        throw HttpError(core::FailureKind::ServiceUnreachable,
                        "libcurl (libcurl.so.4) cannot be loaded");
    return api;
}

} // namespace talvorin::tts
