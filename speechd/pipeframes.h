#pragma once

#include <QByteArray>
#include <optional>

namespace talvorin::speechd {

// Length-prefixed messages over a pipe between the service and its speakers.
// Both return false / nothing when the other end has gone.
bool writeFrame(int fd, const QByteArray &bytes);
std::optional<QByteArray> readFrame(int fd);
// readFrame that gives up (nothing, *late set) when the whole frame has not
// come within timeoutMs.
std::optional<QByteArray> readFrameWithin(int fd, int timeoutMs, bool *late);

} // namespace talvorin::speechd
