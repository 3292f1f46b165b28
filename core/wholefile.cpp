#include "core/wholefile.h"

#include <QSaveFile>

namespace talvorin::core {

bool writeWholeFile(const QString &path, const QByteArray &bytes) {
    // QSaveFile syncs the temporary file before it renames it into place.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

BackgroundWriter::BackgroundWriter(Outcome outcome) : outcome_(std::move(outcome)) {}

BackgroundWriter::~BackgroundWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void BackgroundWriter::write(const QString &path, std::function<QByteArray()> bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_[path] = std::move(bytes);
        // Started on the first write: a window that changes nothing never has it.
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

void BackgroundWriter::flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return pending_.empty() && !busy_; });
}

void BackgroundWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        // What was handed in before the end is written all the same.
        if (pending_.empty())
            return;
        const auto next = pending_.begin();
        const QString path = next->first;
        const std::function<QByteArray()> bytes = std::move(next->second);
        pending_.erase(next);
        busy_ = true;
        lock.unlock();
        const bool written = writeWholeFile(path, bytes());
        if (outcome_)
            outcome_(path, written);
        lock.lock();
        busy_ = false;
        wake_.notify_all();
    }
}

} // namespace talvorin::core
