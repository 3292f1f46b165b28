#pragma once

#include <QByteArray>
#include <cstddef>
#include <optional>
#include <sys/types.h>

namespace talvorin::speechd {

// Length-prefixed messages over a socket between the service and its
// speakers. Both return false / nothing when the other end has gone.
bool writeFrame(int fd, const QByteArray &bytes);
std::optional<QByteArray> readFrame(int fd);
// readFrame that gives up (nothing, *late set) when the whole frame has not
// come within timeoutMs.
std::optional<QByteArray> readFrameWithin(int fd, int timeoutMs, bool *late);

// One datagram over a unix socket with a descriptor riding along (SCM_RIGHTS;
// carried = -1 sends none). False when the other end has gone or the socket's
// send timeout passed.
bool sendWithDescriptor(int socket, const void *data, size_t size, int carried);
// The next datagram, and into *carried the descriptor it brought (-1: none).
// Its size, 0 when the other end has gone.
ssize_t receiveWithDescriptor(int socket, void *data, size_t size, int *carried);

} // namespace talvorin::speechd
