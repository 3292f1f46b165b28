#include "lentime.h"

#include "jobfailure.h"
#include <cstdio>
#include <memory>
#include <mpg123.h>
#include <mutex>

namespace {

// mpg123 reads a plain file a frame header and a frame at a time, two system
// calls per frame: a scan of an hour of speech made a hundred thousand of them.
// Through stdio's buffer it reads the same bytes in large blocks.
ssize_t readBuffered(void *file, void *buffer, size_t bytes) {
    const size_t got = std::fread(buffer, 1, bytes, static_cast<FILE *>(file));
    return got == 0 && std::ferror(static_cast<FILE *>(file)) ? -1 : static_cast<ssize_t>(got);
}

off_t seekBuffered(void *file, off_t offset, int whence) {
    auto *stream = static_cast<FILE *>(file);
    return fseeko(stream, offset, whence) == 0 ? ftello(stream) : -1;
}

const size_t kReadBufferBytes = 1 << 16;

} // namespace

double getLenTime(const QString &path) {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });

    // Declared first, the file is closed only after the reader that reads it.
    const QByteArray name = path.toLocal8Bit();
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(name.constData(), "rb"),
                                                       std::fclose);
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> handle(mpg123_new(nullptr, &error),
                                                                    mpg123_delete);
    if (!handle)
        throw JobFailure(FailureKind::MediaFailed, "cannot create an MP3 reader");
    mpg123_param(handle.get(), MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    if (!file || std::setvbuf(file.get(), nullptr, _IOFBF, kReadBufferBytes) != 0 ||
        mpg123_replace_reader_handle(handle.get(), readBuffered, seekBuffered, nullptr) !=
            MPG123_OK ||
        mpg123_open_handle(handle.get(), file.get()) != MPG123_OK)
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
