#include "speechcache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>

SpeechCache::SpeechCache(QString folder, qint64 maxBytes)
    : folder_(std::move(folder)), maxBytes_(maxBytes) {
    QDir().mkpath(folder_);
}

QString SpeechCache::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           "/talvorin/speech_cache";
}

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

QString SpeechCache::joinKeyOf(const QStringList &paths) {
    QStringList parts{QStringLiteral("join")};
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        parts << QString::fromLatin1(
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }
    return keyOf(parts);
}

bool SpeechCache::fetch(const QString &key, const QString &path,
                        const std::function<double(const QString &)> &measure) {
    std::lock_guard<std::mutex> lock(mutex_);
    const QString kept = entry(key);
    if (!QFileInfo::exists(kept))
        return false;
    QFile::remove(path);
    bool plays = false;
    if (QFile::copy(kept, path)) {
        try {
            plays = measure(path) > 0;
        } catch (const std::exception &) {
        }
    }
    if (!plays) {
        QFile::remove(path);
        QFile::remove(kept);
        return false;
    }
    // Used now: the last to go when the cache is trimmed.
    QFile file(kept);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return true;
}

void SpeechCache::store(const QString &key, const QString &path) {
    std::lock_guard<std::mutex> lock(mutex_);
    const QString kept = entry(key);
    const QString partial = kept + ".part";
    QFile::remove(partial);
    // Written under another name and renamed: a half-written entry is never read.
    if (!QFile::copy(path, partial) || std::rename(QFile::encodeName(partial).constData(),
                                                   QFile::encodeName(kept).constData()) != 0) {
        QFile::remove(partial);
        return;
    }
    trim();
}

void SpeechCache::trim() {
    const QFileInfoList entries =
        QDir(folder_).entryInfoList({"*.mp3"}, QDir::Files, QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo &info : entries)
        total += info.size();
    for (const QFileInfo &info : entries) {
        if (total <= maxBytes_)
            break;
        if (QFile::remove(info.filePath()))
            total -= info.size();
    }
}
