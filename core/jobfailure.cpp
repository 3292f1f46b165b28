/*
 * Builds the failures that jobs throw, and copies of them with their texts cleaned.
 */
#include "core/jobfailure.h"

namespace talvorin::core {

JobFailure::JobFailure(FailureKind kind, const std::string &detail, QString serviceCode,
                       QString serviceMessage)
    : std::runtime_error(detail), kind_(kind), serviceCode_(std::move(serviceCode)),
      serviceMessage_(std::move(serviceMessage)) {}

JobFailure JobFailure::naming(FailureKind kind, const QString &subject, const std::string &detail) {
    JobFailure failure(kind, detail);
    failure.subject_ = subject;
    return failure;
}

JobFailure JobFailure::cleaned(const std::function<QString(const QString &)> &clean) const {
    // Copying first keeps the kind, the what() line and the retry delay; what() does not pass
    // through clean, so its text stays as constructed.
    JobFailure failure = *this;
    failure.serviceCode_ = clean(serviceCode_);
    failure.serviceMessage_ = clean(serviceMessage_);
    failure.subject_ = clean(subject_);
    return failure;
}

} // namespace talvorin::core
