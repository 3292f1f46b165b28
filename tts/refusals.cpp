#include "tts/refusals.h"

#include <QRegularExpression>

namespace talvorin::tts {

namespace {

// Gateways answer these when busy; 429 is the rate refusal itself.
const int kBusyStatuses[] = {500, 502, 503, 504};
const int kOverRateStatus = 429;

// Baidu's codes: error_code 4 and 18 are the account's request and QPS
// limits; err_no 503 is its synthesis backend being busy. Quotas used up
// (error_code 17: daily, 19: total) are final, as is every other code.
const char *const kBaiduOverRate[] = {"4", "18"};
const char *const kBaiduBusy[] = {"503"};
const char *const kBaiduQuotaUsedUp[] = {"17", "19"};

// JD's gateway gives its busy and rate refusals no code of their own that
// its documentation names; its message says so.
bool saysBusy(const QString &message) {
    static const QRegularExpression busy(QStringLiteral("busy|繁忙|limit|频繁|qps|too many|限流"),
                                         QRegularExpression::CaseInsensitiveOption);
    return busy.match(message).hasMatch();
}

int httpStatusOf(const QString &code) {
    return code.startsWith(QLatin1String("HTTP ")) ? code.mid(5).toInt() : 0;
}

} // namespace

core::FailureKind kindOfHttpStatus(long status) {
    // Gateways answer a missing or wrong key, or an account not allowed the
    // service, before the service itself is asked.
    return status == 401 || status == 403 ? core::FailureKind::KeyRejected
                                          : core::FailureKind::ServiceError;
}

Refusal classify(const core::JobFailure &failure) {
    switch (failure.kind()) {
    // The network or the service failed on the way: connection refused or
    // reset, a time-out or a stall, a reply cut off.
    case core::FailureKind::ServiceUnreachable:
    case core::FailureKind::ServiceTimeout:
    case core::FailureKind::ServiceDropped:
        return {true, false};
    case core::FailureKind::ServiceError:
        break;
    // Keys, tokens, signatures, certificates, a reply that holds no audio
    // though all went well, a stop: sending again changes nothing.
    default:
        return {};
    }
    const QString code = failure.serviceCode();
    const int status = httpStatusOf(code);
    if (status == kOverRateStatus)
        return {true, true};
    for (int busy : kBusyStatuses) {
        if (status == busy)
            return {true, false};
    }
    for (const char *overRate : kBaiduOverRate) {
        if (code == QLatin1String(overRate))
            return {true, true};
    }
    for (const char *busy : kBaiduBusy) {
        if (code == QLatin1String(busy))
            return {true, false};
    }
    // Their messages speak of limits too, but no wait brings the quota back.
    for (const char *usedUp : kBaiduQuotaUsedUp) {
        if (code == QLatin1String(usedUp))
            return {};
    }
    if (status == 0 && saysBusy(failure.serviceMessage()))
        return {true, true};
    return {};
}

} // namespace talvorin::tts
