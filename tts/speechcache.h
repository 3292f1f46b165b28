#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

// Each request's MP3, kept by everything that decides what it sounds like
// (service, address, speaker, speed, pitch and the exact text sent), so that
// saving a text again pays only for what changed. Bounded in size; the
// least recently used go first. Shared by every job of the process (and, on
// disk, by the window and the command line).
class SpeechCache {
public:
    SpeechCache(QString folder, qint64 maxBytes);

    // speech_cache under the user's cache folder.
    static QString defaultFolder();
    // The key of one request: a hash of its parts, in order.
    static QString keyOf(const QStringList &parts);
    // The key of the join of these MP3 files: a hash of their bytes, in order,
    // so that a kept join is only ever used for the very audio it was made of.
    static QString joinKeyOf(const QStringList &paths);

    // Puts the kept MP3 of the key at path; false when there is none that
    // plays (a damaged one is dropped). measure gives a file's playing time
    // and throws when it cannot be read.
    bool fetch(const QString &key, const QString &path,
               const std::function<double(const QString &)> &measure);
    // Keeps a copy of the MP3 at path under the key.
    void store(const QString &key, const QString &path);

private:
    QString entry(const QString &key) const { return folder_ + "/" + key + ".mp3"; }
    // Removes the least recently used entries until the whole fits.
    void trim();

    QString folder_;
    qint64 maxBytes_;
    std::mutex mutex_;
};
