#include "core/keptfolder.h"

#include "core/jobfailure.h"
#include "core/workfolders.h"

#include <QDir>
#include <iostream>

namespace talvorin::core {

namespace {
bool restore(const QString &folder, const QString &aside) {
    removeImg(folder);
    return !QDir(folder).exists() && QDir().rename(aside, folder);
}

QString discardedOf(const QString &folder) {
    return folder + ".discarded";
}
} // namespace

bool KeptFolder::restoreLeftover(const QString &folder) {
    // Earlier contents a finished job had let go of: never to come back.
    removeImg(discardedOf(folder));
    const QString aside = folder + ".kept";
    if (!QDir(aside).exists())
        return false;
    if (!restore(folder, aside))
        throw JobFailure(FailureKind::FileError,
                         "cannot put back the earlier contents of " + folder.toStdString());
    return true;
}

KeptFolder::KeptFolder(const QString &folder) : folder_(folder), aside_(folder + ".kept") {
    (void)restoreLeftover(folder_); // a leftover is simply the earlier contents
    if (QDir(folder_).exists() && !QDir().rename(folder_, aside_))
        throw JobFailure(FailureKind::FileError,
                         "cannot keep the earlier contents of " + folder_.toStdString());
    ensureFolder(folder_);
}

KeptFolder::~KeptFolder() {
    if (committed_)
        return;
    if (!QDir(aside_).exists()) {
        // Nothing was there before the job: what it left is no result, and
        // the folder stays, empty, as a failed save leaves it.
        removeImg(folder_);
        QDir().mkpath(folder_);
        return;
    }
    if (!restore(folder_, aside_))
        std::cerr << "cannot put back the earlier contents of " << folder_.toStdString()
                  << "; they are in " << aside_.toStdString() << std::endl;
}

void KeptFolder::commit() {
    committed_ = true;
    if (!QDir(aside_).exists())
        return;
    // Renamed away in one step before the slow delete: a program killed
    // mid-delete must not leave a half-deleted .kept that the next start-up
    // would put back over the newer save.
    const QString discarded = discardedOf(folder_);
    removeImg(discarded);
    if (QDir().rename(aside_, discarded))
        removeImg(discarded);
    else
        removeImg(aside_);
}

} // namespace talvorin::core
