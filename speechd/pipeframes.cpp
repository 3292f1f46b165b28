#include "pipeframes.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

namespace {

bool writeAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

bool readAll(int fd, char *data, size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
    }
    return true;
}

} // namespace

bool writeFrame(int fd, const QByteArray &bytes) {
    const uint32_t size = uint32_t(bytes.size());
    return writeAll(fd, reinterpret_cast<const char *>(&size), sizeof size) &&
           writeAll(fd, bytes.constData(), size_t(bytes.size()));
}

std::optional<QByteArray> readFrame(int fd) {
    uint32_t size = 0;
    if (!readAll(fd, reinterpret_cast<char *>(&size), sizeof size))
        return std::nullopt;
    QByteArray bytes(int(size), Qt::Uninitialized);
    if (!readAll(fd, bytes.data(), size))
        return std::nullopt;
    return bytes;
}
