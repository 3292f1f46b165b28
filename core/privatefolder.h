#pragma once

#include <QString>
#include <QTemporaryDir>

namespace talvorin::core {

// A folder of one run's own under the system's temporary folder
// (<prefix>-XXXXXX), removed with the object. While the run lives it holds a
// lock on the folder's lock file, which the system lets go when the process
// ends however it ends (killed included): a later run tells a folder left
// behind from a running one's by it (removeAbandonedFolders).
class PrivateFolder {
public:
    explicit PrivateFolder(const QString &prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    // False when the folder or its lock could not be made.
    bool isValid() const { return lock_ >= 0; }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    int lock_ = -1;
};

// Removes the folders <prefix>-* of this user under the system's temporary
// folder that runs which ended without removing them (a kill, a crash) left:
// those whose lock no process holds. One without a lock file (made by an
// earlier version, which had none) goes once it is a day old, so a run of
// that version still at work keeps it. Returns how many were removed.
int removeAbandonedFolders(const QString &prefix);

} // namespace talvorin::core
