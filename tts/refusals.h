#pragma once

#include "core/jobfailure.h"

namespace talvorin::tts {

// What a failed request says about sending it again.
struct Refusal {
    // It may succeed when sent again after a wait: the service was busy, over
    // the account's rate, or the network failed on the way.
    bool transient = false;
    // The service refused it for going over the account's request rate: the
    // pace of the requests should slow down.
    bool overRate = false;
};

// The one table of what each failure of either service means (see the .cpp).
Refusal classify(const core::JobFailure &failure);

// What an HTTP status without a service code of its own says: 401 and 403
// refuse the keys (KeyRejected), any other a failure of the service.
core::FailureKind kindOfHttpStatus(long status);

} // namespace talvorin::tts
