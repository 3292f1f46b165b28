#include "core/privatefolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace talvorin::core {

namespace {

const QString kLockName = QStringLiteral(".lock");
// How old a folder without a lock must be to count as left behind.
const qint64 kLocklessSeconds = 24 * 60 * 60;

// The lock file opened; -1 when it cannot be.
int openLock(const QString &folder, int flags) {
    return ::open(QFile::encodeName(folder + "/" + kLockName).constData(),
                  flags | O_RDWR | O_CLOEXEC, 0600);
}

} // namespace

PrivateFolder::PrivateFolder(const QString &prefix)
    : dir_(QDir::tempPath() + "/" + prefix + "-XXXXXX") {
    if (!dir_.isValid())
        return;
    lock_ = openLock(dir_.path(), O_CREAT);
    if (lock_ >= 0 && ::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock_);
        lock_ = -1;
    }
}

PrivateFolder::~PrivateFolder() {
    // The folder goes first: a run looking for abandoned folders meanwhile
    // finds it still locked.
    dir_.remove();
    if (lock_ >= 0)
        ::close(lock_);
}

int removeAbandonedFolders(const QString &prefix) {
    int removed = 0;
    const QDir temp(QDir::tempPath());
    const QFileInfoList folders = temp.entryInfoList(
        {prefix + "-*"}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &folder : folders) {
        if (folder.ownerId() != ::getuid())
            continue;
        const QString path = folder.absoluteFilePath();
        bool abandoned = false;
        const int lock = openLock(path, 0);
        if (lock >= 0) {
            // Taken at once only when the run that made it has ended.
            abandoned = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
            if (abandoned && QDir(path).removeRecursively())
                ++removed;
            ::close(lock);
            continue;
        }
        if (folder.lastModified().secsTo(QDateTime::currentDateTime()) > kLocklessSeconds &&
            QDir(path).removeRecursively())
            ++removed;
    }
    return removed;
}

} // namespace talvorin::core
