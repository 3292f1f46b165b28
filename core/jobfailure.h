#pragma once

#include <QString>
#include <functional>
#include <stdexcept>
#include <string>

namespace talvorin::core {

// What went wrong, as far as the user can act on it.
enum class FailureKind {
    ServiceUnreachable,
    // The connection broke after the service had started to answer.
    ServiceDropped,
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
    // A file the user named as a result (the command line's --out) cannot be written.
    OutputUnwritable,
    // A result would replace a file that is there (the command line without --force).
    OutputExists,
    // A pause clip of the program's assets is not where it was looked for.
    PauseClipMissing,
    VideoUnreadable,
    // Footage whose pictures end well before the length its header gives (a
    // copy cut short); the subject is the seconds of it that could be read.
    VideoIncomplete,
    // The background picture a merge was to make its video from (named, as
    // the subject, when ffmpeg could not decode it whole).
    BackgroundUnreadable,
    // A background picture larger than a merge takes (the subject names it
    // and its size).
    BackgroundTooLarge,
    // ffprobe did not answer within its bound.
    VideoProbeStuck,
    NoSpeechToMerge,
    // The speech to merge is there but is no MP3 that decodes (its subject
    // is the file's name).
    SpeechUnreadable,
    NoSubtitlesForSpeech,
    // A subtitle file from which no cue could be read.
    SubtitlesUnreadable,
    // A sound about to be published did not pass its check (the subject
    // says what failed); nothing was put in place.
    SoundCheckFailed,
    Cancelled,
    // A key or service address a request needs is empty (the subject names
    // the setting).
    SettingMissing,
    // A service address that is no https:// address (the subject names the
    // setting).
    SettingInvalid,
};

// A failure that ends a job (or a worker). what() is an English line for
// standard error; the kind, its subject and what the service said are what a
// front end puts into its own words (app/failuretext, cli/failuretext). None
// ever holds a key, a token or a signed address.
class JobFailure : public std::runtime_error {
public:
    JobFailure(FailureKind kind, const std::string &detail, QString serviceCode = QString(),
               QString serviceMessage = QString());
    // A failure whose message names a file or a place (subject), e.g. the
    // output that cannot be written.
    static JobFailure naming(FailureKind kind, const QString &subject, const std::string &detail);

    FailureKind kind() const { return kind_; }
    // The service's own error code and message, where a service answered.
    QString serviceCode() const { return serviceCode_; }
    QString serviceMessage() const { return serviceMessage_; }
    QString subject() const { return subject_; }
    // The same failure with its service code, service message and subject
    // passed through clean (what blanks the keys a service may echo).
    JobFailure cleaned(const std::function<QString(const QString &)> &clean) const;
    // How long the service asked to be left alone (its Retry-After), in
    // seconds; 0 when it did not say.
    double retryAfter() const { return retryAfter_; }
    void setRetryAfter(double seconds) { retryAfter_ = seconds; }

private:
    FailureKind kind_;
    QString serviceCode_;
    QString serviceMessage_;
    QString subject_;
    double retryAfter_ = 0;
};

// What a sound about to be published failed: the subject of a
// SoundCheckFailed, which each front end puts into its own words.
namespace soundcheck {
inline constexpr char kFormatChanged[] = "format changed";
inline constexpr char kLengthsDiffer[] = "decoded lengths differ";
inline constexpr char kDecodingsDiffer[] = "decodings differ";
inline constexpr char kLoudnessOff[] = "loudness off the target";
inline constexpr char kPeakOver[] = "peak over the ceiling";
} // namespace soundcheck

} // namespace talvorin::core
