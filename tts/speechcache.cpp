/*
 * Keeps audio on disk as pairs, key.mp3 for the bytes and key.json for the note, with an in-memory
 * index of each entry's size, last use and kind. contains, fetch, store and remove take the mutex
 * and build the index on first use; the helpers ending in Locked count on that mutex being held
 * and must not take it again. store hashes the source and writes both files, and fetch checks the
 * bytes against the note before it copies them out. The MP3's modification time carries the last
 * use from one run to the next, so trimming keeps its order.
 */
#include "tts/speechcache.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace talvorin::tts {

namespace {

// A missing, unreadable or malformed note gives an empty object: its kind then reads as Request,
// and its absent hash makes fetch reject the entry.
QJsonObject readNote(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// QSaveFile replaces the target only at commit, so a failed or short write leaves an earlier note
// as it was.
bool writeWhole(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// A name beside the target that no other process or thread picks.
QString uniqueBeside(const QString &path) {
    return path + QString(".%1-%2.part")
                      .arg(QCoreApplication::applicationPid())
                      .arg(QRandomGenerator::global()->generate64(), 0, 16);
}

} // namespace

SpeechCache::SpeechCache(QString folder, qint64 maxBytes)
    : folder_(std::move(folder)), maxBytes_(maxBytes) {
    QDir().mkpath(folder_);
}

QString SpeechCache::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           "/talvorin/speech_cache";
}

// The lengths count UTF-8 bytes: {"ab", "c"} is hashed as "2:ab1:c" and {"a", "bc"} as "1:a2:bc".
QString SpeechCache::keyOf(const QStringList &parts) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &part : parts) {
        const QByteArray bytes = part.toUtf8();
        // Each part's length first, so that no two lists hash alike by their joins.
        hash.addData(QByteArray::number(bytes.size()) + ':');
        hash.addData(bytes);
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString SpeechCache::hashOf(const QString &path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

void SpeechCache::indexLocked() {
    if (indexed_)
        return;
    indexed_ = true;
    for (const QFileInfo &info : QDir(folder_).entryInfoList({"*.mp3"}, QDir::Files)) {
        const QString key = info.completeBaseName();
        const QJsonObject note = readNote(noteFile(key));
        const Known entry{info.size(), info.lastModified().toMSecsSinceEpoch(),
                          note.value("kind").toString() == "derived" ? CacheKind::Derived
                                                                     : CacheKind::Request};
        // An entry without a note is indexed too, so its bytes count towards the limit.
        known_.insert(key, entry);
        total_ += entry.bytes;
    }
}

bool SpeechCache::contains(const QString &key) {
    std::lock_guard<std::mutex> lock(mutex_);
    indexLocked();
    // Another process may have stored it since the folder was read.
    return known_.contains(key) ||
           (QFileInfo::exists(data(key)) && QFileInfo::exists(noteFile(key)));
}

std::optional<QJsonObject> SpeechCache::fetch(const QString &key, const QString &path) {
    std::lock_guard<std::mutex> lock(mutex_);
    indexLocked();
    const QString kept = data(key);
    if (!QFileInfo::exists(kept))
        return std::nullopt;
    // An entry whose note is gone or unreadable cannot be checked: its bytes
    // may be cut as well (an entry kept before entries carried their hash is
    // asked for once more).
    const QJsonObject note = readNote(noteFile(key));
    const QString hash = hashOf(kept);
    // QFile::copy refuses to overwrite, so an older file at path has to go first.
    QFile::remove(path);
    if (hash.isEmpty() || note.value("sha256").toString() != hash ||
        note.value("bytes").toDouble() != QFileInfo(kept).size() || !QFile::copy(kept, path)) {
        QFile::remove(path);
        removeLocked(key);
        return std::nullopt;
    }
    // Used now: the last of its kind to go when the cache is trimmed.
    QFile file(kept);
    // ReadWrite keeps the contents, where WriteOnly alone would truncate the audio; setFileTime
    // needs the file open.
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    const CacheKind kind =
        note.value("kind").toString() == "derived" ? CacheKind::Derived : CacheKind::Request;
    // A key not yet indexed starts at 0 bytes, so its full size is added; one indexed at 300 bytes
    // that now has 500 adds only 200.
    Known &entry = known_[key];
    total_ += QFileInfo(kept).size() - entry.bytes;
    entry = {QFileInfo(kept).size(), QDateTime::currentMSecsSinceEpoch(), kind};
    return note;
}

void SpeechCache::store(const QString &key, const QString &path, CacheKind kind,
                        const QJsonObject &note) {
    const QString hash = hashOf(path);
    if (hash.isEmpty())
        return;
    // Set after the caller's fields, so these three win over any of the same name.
    QJsonObject whole = note;
    whole["sha256"] = hash;
    whole["bytes"] = QFileInfo(path).size();
    whole["kind"] = kind == CacheKind::Derived ? "derived" : "request";
    std::lock_guard<std::mutex> lock(mutex_);
    indexLocked();
    const QString kept = data(key);
    const QString partial = uniqueBeside(kept);
    // Written under a name of its own and renamed, the data before its note:
    // a half-written entry is never read, and two writers never meet.
    const bool stored =
        QFile::copy(path, partial) &&
        std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(kept).constData()) ==
            0 &&
        writeWhole(noteFile(key), QJsonDocument(whole).toJson(QJsonDocument::Compact));
    QFile::remove(partial);
    if (!stored) {
        // Drops any earlier entry under the key as well, since new audio beside an old note would
        // not match.
        removeLocked(key);
        return;
    }
    Known &entry = known_[key];
    total_ += QFileInfo(kept).size() - entry.bytes;
    entry = {QFileInfo(kept).size(), QDateTime::currentMSecsSinceEpoch(), kind};
    // May remove the entry just stored, for instance a derived one when the requests alone exceed
    // the limit.
    trimLocked();
}

void SpeechCache::remove(const QString &key) {
    std::lock_guard<std::mutex> lock(mutex_);
    indexLocked();
    removeLocked(key);
}

void SpeechCache::removeLocked(const QString &key) {
    QFile::remove(data(key));
    QFile::remove(noteFile(key));
    // Taking the key out of the index means a second removal subtracts nothing.
    if (known_.contains(key))
        total_ -= known_.take(key).bytes;
}

void SpeechCache::trimLocked() {
    if (total_ <= maxBytes_)
        return;
    // Sorted by kind, then last use. With a limit of 100, a derived entry of 30 and requests of 50
    // and 40, the total of 120 drops to 90 once the derived entry goes, and both requests stay
    // even if they are older. The keys are copied out first because removeLocked changes known_.
    std::vector<std::pair<std::pair<int, qint64>, QString>> order;
    for (auto it = known_.cbegin(); it != known_.cend(); ++it)
        order.push_back({{it->kind == CacheKind::Derived ? 0 : 1, it->used}, it.key()});
    std::sort(order.begin(), order.end());
    for (const auto &[rank, key] : order) {
        if (total_ <= maxBytes_)
            break;
        removeLocked(key);
    }
}

} // namespace talvorin::tts
