#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace talvorin::core {

// Copies each file (from, to) to a temporary name beside its target, and only
// when all are copied puts each in place in one step: a failure leaves no
// partial file. Without replace a target that is there (made meanwhile by
// another run) fails the whole with OutputExists and nothing of this call is
// left in place. With replace the files replaced are set aside until the
// whole set is in place, and put back when any of it fails: the targets are
// all new or all as they were. Throws JobFailure (OutputUnwritable naming the
// target).
void publishFiles(const QList<QPair<QString, QString>> &files, bool replace);

} // namespace talvorin::core
