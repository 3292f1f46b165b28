#include "speechd/pipeframes.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talvorin::speechd {

namespace {

bool writeAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        // A speaker that has gone fails the write, not the process.
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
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

bool sendWithDescriptor(int socket, const void *data, size_t size, int carried) {
    iovec part{const_cast<void *>(data), size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (carried >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &carried, sizeof(int));
    }
    for (;;) {
        const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        return sent == ssize_t(size);
    }
}

ssize_t receiveWithDescriptor(int socket, void *data, size_t size, int *carried) {
    *carried = -1;
    iovec part{data, size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = 0;
    do
        got = ::recvmsg(socket, &message, 0);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return 0;
    for (cmsghdr *header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(carried, CMSG_DATA(header), sizeof(int));
    }
    return got;
}

} // namespace talvorin::speechd
