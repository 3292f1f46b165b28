#pragma once

#include <QString>
#include <stdexcept>
#include <string>

// What went wrong, as far as the user can act on it.
enum class FailureKind {
    ServiceUnreachable,
    CertificateUntrusted,
    ServiceTimeout,
    KeyRejected,
    ServiceError,
    NoAudio,
    FfmpegMissing,
    MediaFailed,
    MusicUnreadable,
    NothingToSay,
    NoSegments,
    FileError,
    VideoUnreadable,
    NoSpeechToMerge,
    NoSubtitlesForSpeech,
    Cancelled,
};

// A failure that ends a job (or a worker). what() is an English line for
// standard error; userMessage() the Chinese text for the status bar. Neither
// ever holds a key, a token or a signed address.
class JobFailure : public std::runtime_error {
public:
    JobFailure(FailureKind kind, const std::string &detail, QString serviceCode = QString(),
               QString serviceMessage = QString());

    FailureKind kind() const { return kind_; }
    // The service's own error code and message, where a service answered.
    QString serviceCode() const { return serviceCode_; }
    QString serviceMessage() const { return serviceMessage_; }
    QString userMessage() const;

private:
    FailureKind kind_;
    QString serviceCode_;
    QString serviceMessage_;
};

// The status-bar text for a failure of this kind.
QString failureMessage(FailureKind kind, const QString &serviceCode = QString(),
                       const QString &serviceMessage = QString());
// The status-bar text for a failure that is no JobFailure (an unforeseen one).
QString unexpectedFailureMessage();
