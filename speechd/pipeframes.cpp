#include "speechd/pipeframes.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <unistd.h>

namespace talvorin::speechd {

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

using Deadline = std::chrono::steady_clock::time_point;

// Waits until fd can be read; false when the deadline passed first.
bool readableBy(int fd, const Deadline &deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wanted{fd, POLLIN, 0};
        const int ready = ::poll(&wanted, 1, int(left.count()));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true; // the read tells what is wrong
    }
}

// Reads size bytes; false when the other end has gone or, with a deadline,
// when it passed first (*late).
bool readAll(int fd, char *data, size_t size, const Deadline *deadline = nullptr,
             bool *late = nullptr) {
    while (size > 0) {
        if (deadline && !readableBy(fd, *deadline)) {
            *late = true;
            return false;
        }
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

std::optional<QByteArray> readFrameWithin(int fd, int timeoutMs, bool *late) {
    *late = false;
    const Deadline deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint32_t size = 0;
    if (!readAll(fd, reinterpret_cast<char *>(&size), sizeof size, &deadline, late))
        return std::nullopt;
    QByteArray bytes(int(size), Qt::Uninitialized);
    if (!readAll(fd, bytes.data(), size, &deadline, late))
        return std::nullopt;
    return bytes;
}

} // namespace talvorin::speechd
