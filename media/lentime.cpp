#include "lentime.h"

#include "jobfailure.h"

#include <QHash>
#include <memory>
#include <mpg123.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <tuple>

namespace {

// What identifies one version of a file: rewritten, it changes.
struct FileVersion {
    QString path;
    dev_t device;
    ino_t inode;
    off_t size;
    long long modifiedNs;
    bool operator==(const FileVersion &other) const {
        return std::tie(path, device, inode, size, modifiedNs) ==
               std::tie(other.path, other.device, other.inode, other.size, other.modifiedNs);
    }
};

uint qHash(const FileVersion &version, uint seed = 0) {
    return ::qHash(version.path, seed) ^ ::qHash(static_cast<qint64>(version.size), seed) ^
           ::qHash(version.modifiedNs, seed);
}

std::optional<FileVersion> versionOf(const QString &path) {
    struct stat info {};
    if (::stat(path.toLocal8Bit().constData(), &info) != 0)
        return std::nullopt;
    return FileVersion{path, info.st_dev, info.st_ino, info.st_size,
                       info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
}

// A job asks for the same file's playing time more than once (a chunk when it
// arrives and again before the join; the saved speech for its subtitles and
// again for the status bar), and a scan reads the whole file: a file
// unchanged since its last scan is not read again.
class ScannedLengths {
public:
    std::optional<double> find(const FileVersion &version) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = seconds_.constFind(version);
        return found == seconds_.constEnd() ? std::nullopt : std::optional<double>(*found);
    }
    void insert(const FileVersion &version, double seconds) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (seconds_.size() >= kMostKept)
            seconds_.clear();
        seconds_.insert(version, seconds);
    }

private:
    static constexpr int kMostKept = 4096;
    std::mutex mutex_;
    QHash<FileVersion, double> seconds_;
};

ScannedLengths &scannedLengths() {
    static ScannedLengths lengths;
    return lengths;
}

double scanLength(const QString &path) {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });

    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> handle(mpg123_new(nullptr, &error),
                                                                    mpg123_delete);
    if (!handle)
        throw JobFailure(FailureKind::MediaFailed, "cannot create an MP3 reader");
    mpg123_param(handle.get(), MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    const QByteArray name = path.toLocal8Bit();
    if (mpg123_open(handle.get(), name.constData()) != MPG123_OK)
        throw JobFailure(FailureKind::MediaFailed, "cannot open " + path.toStdString());
    long rate = 0;
    int channels = 0, encoding = 0;
    const bool ok = mpg123_getformat(handle.get(), &rate, &channels, &encoding) == MPG123_OK &&
                    rate > 0 && mpg123_scan(handle.get()) == MPG123_OK;
    const off_t samples = ok ? mpg123_length(handle.get()) : off_t{-1};
    mpg123_close(handle.get());
    if (!ok || samples < 0)
        throw JobFailure(FailureKind::MediaFailed,
                         path.toStdString() + " is not a readable MP3 file");
    return static_cast<double>(samples) / static_cast<double>(rate);
}

} // namespace

double getLenTime(const QString &path) {
    const std::optional<FileVersion> version = versionOf(path);
    if (version) {
        if (const std::optional<double> known = scannedLengths().find(*version))
            return *known;
    }
    const double seconds = scanLength(path);
    // Taken before the scan: a file that changed meanwhile is scanned again next time.
    if (version)
        scannedLengths().insert(*version, seconds);
    return seconds;
}

int mp3Bitrate(const QString &path) {
    std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> handle(mpg123_new(nullptr, nullptr),
                                                                    mpg123_delete);
    if (!handle)
        return 0;
    mpg123_param(handle.get(), MPG123_FLAGS, MPG123_QUIET, 0);
    if (mpg123_open(handle.get(), path.toLocal8Bit().constData()) != MPG123_OK)
        return 0;
    mpg123_frameinfo info{};
    long rate = 0;
    int channels = 0, encoding = 0;
    const bool ok = mpg123_getformat(handle.get(), &rate, &channels, &encoding) == MPG123_OK &&
                    mpg123_info(handle.get(), &info) == MPG123_OK;
    mpg123_close(handle.get());
    return ok ? info.bitrate : 0;
}
