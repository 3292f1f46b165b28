#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

namespace talvorin::tts {

// What the speech cache keeps under one key.
enum class CacheKind {
    // A request's MP3 as the service sent it: paid for, kept longest.
    Request,
    // What a save made of requests (an encoded piece of its speech): made again
    // from the requests at no cost, so it goes first.
    Derived,
};

// A kept file and what was noted with it.
struct CacheEntry {
    QString path;
    QJsonObject note;
};

// Each request's MP3, kept by everything that decides what it sounds like
// (service, address, speaker, speed, pitch and the exact text sent), and
// what saves made of them, so that saving a text again pays only for what
// changed. Every entry is kept with the SHA-256 and the length of its bytes
// and served only when it still has them (a damaged one is removed, and the
// caller asks again). Bounded in size: derived entries go first, then
// requests, the least recently used first in each. Shared by every job of the
// process and, on disk, by the window and the command line.
class SpeechCache {
public:
    SpeechCache(QString folder, qint64 maxBytes);

    // speech_cache under the user's cache folder.
    static QString defaultFolder();
    // The key of one request (or derived file): a hash of its parts, in order.
    static QString keyOf(const QStringList &parts);
    // The SHA-256 of a file's bytes, in hex; empty when it cannot be read.
    static QString hashOf(const QString &path);

    // Whether a whole entry is kept under the key (not checked byte by byte).
    bool contains(const QString &key);
    // Copies the entry of the key to path and gives what was noted with it;
    // none when there is none, or when its bytes are not what was stored (the
    // entry is then removed).
    std::optional<QJsonObject> fetch(const QString &key, const QString &path);
    // Keeps a copy of the file at path under the key, with a note of the
    // caller's (which may not use the keys "sha256" and "bytes").
    void store(const QString &key, const QString &path, CacheKind kind,
               const QJsonObject &note = {});
    // Removes an entry that turned out to be of no use (audio that does not decode).
    void remove(const QString &key);

private:
    struct Known {
        qint64 bytes = 0;
        qint64 used = 0;
        CacheKind kind = CacheKind::Request;
    };
    QString data(const QString &key) const { return folder_ + "/" + key + ".mp3"; }
    QString noteFile(const QString &key) const { return folder_ + "/" + key + ".json"; }
    // The entries on disk, read once per process.
    void indexLocked();
    void removeLocked(const QString &key);
    // Removes derived entries, then requests, least recently used first,
    // until the whole fits.
    void trimLocked();

    QString folder_;
    qint64 maxBytes_;
    std::mutex mutex_;
    bool indexed_ = false;
    QHash<QString, Known> known_;
    qint64 total_ = 0;
};

} // namespace talvorin::tts
