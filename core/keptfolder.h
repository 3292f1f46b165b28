#pragma once

#include <QString>

namespace talvorin::core {

// Keeps a folder's earlier contents aside while a job fills it anew: a job
// that fails puts them back, one that succeeds lets them go. A leftover from
// a job that never got to either (the program was killed) is put back first.
class KeptFolder {
public:
    // Moves the folder aside (when it exists) and creates it empty; throws
    // JobFailure when it cannot.
    explicit KeptFolder(const QString &folder);
    // Unless committed: removes what the job wrote and puts the earlier contents back.
    ~KeptFolder();
    KeptFolder(const KeptFolder &) = delete;
    KeptFolder &operator=(const KeptFolder &) = delete;

    // The job succeeded: the earlier contents are renamed to <folder>.discarded
    // and deleted.
    void commit();

    // Puts back the earlier contents left aside by a job that never ended
    // (the program was killed), removing what that job had half made; true
    // when there was such a leftover. Removes what a commit that was cut
    // short left to delete. Throws JobFailure when it cannot.
    static bool restoreLeftover(const QString &folder);

private:
    QString folder_;
    QString aside_;
    bool committed_ = false;
};

} // namespace talvorin::core
