#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace talvorin::core {

// Writes the file whole or not at all: the bytes go to a temporary file
// beside it, synced to the disk, which then takes the file's place in one
// step; a crash or a full disk leaves the earlier file as it was. False when
// it cannot be written.
bool writeWholeFile(const QString &path, const QByteArray &bytes);

// Writes files whole (writeWholeFile) on a thread of its own, so that no
// caller waits for the disk. Each path gets the newest bytes handed in for
// it: bytes overtaken before their turn are never made nor written.
class BackgroundWriter {
public:
    // Told on the writer's thread how each write went: the path, and whether
    // it was written.
    using Outcome = std::function<void(const QString &path, bool written)>;
    explicit BackgroundWriter(Outcome outcome = {});
    // Writes what was handed in, then ends its thread.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter &) = delete;
    BackgroundWriter &operator=(const BackgroundWriter &) = delete;

    // Hands in the file's next contents; `bytes` is called on the writer's
    // thread, so making them (JSON of a long text) costs the caller nothing.
    void write(const QString &path, std::function<QByteArray()> bytes);
    // Returns once everything handed in so far is written.
    void flush();

private:
    void run();

    Outcome outcome_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<QString, std::function<QByteArray()>> pending_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace talvorin::core
