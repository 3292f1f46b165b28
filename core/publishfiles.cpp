#include "core/publishfiles.h"

#include "core/jobfailure.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace talvorin::core {

namespace {
// Puts the file in place only where no file of that name is (or, told to
// replace, over it) in one step; false with errno set when it cannot.
bool putInPlace(const QString &from, const QString &to, bool replace) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (replace)
        return std::rename(source.constData(), target.constData()) == 0;
    return renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                     RENAME_NOREPLACE) == 0;
}
} // namespace

void publishFiles(const QList<QPair<QString, QString>> &files, bool replace) {
    // Beside each target: the copy on its way in, and, when replacing, the
    // file that was there, kept until the whole set is in place.
    const auto beside = [](const QString &target, const char *what) {
        const QFileInfo info(target);
        return info.absolutePath() + "/." + info.fileName() + "." +
               QString::number(QCoreApplication::applicationPid()) + what;
    };
    QStringList partials, earlier;
    for (const auto &file : files) {
        partials << beside(file.second, ".part");
        earlier << beside(file.second, ".old");
    }
    QStringList placed;
    QList<int> setAside;
    try {
        for (int i = 0; i < files.size(); ++i) {
            QFile::remove(partials[i]);
            if (!QFile::copy(files[i].first, partials[i]))
                throw JobFailure::naming(FailureKind::OutputUnwritable, files[i].second,
                                         "cannot copy to " + partials[i].toStdString());
        }
        for (int i = 0; i < files.size(); ++i) {
            if (replace && QFileInfo(files[i].second).isFile()) {
                if (!putInPlace(files[i].second, earlier[i], true))
                    throw JobFailure::naming(FailureKind::OutputUnwritable, files[i].second,
                                             "cannot set " + files[i].second.toStdString() +
                                                 " aside");
                setAside << i;
            }
            if (!putInPlace(partials[i], files[i].second, replace))
                throw JobFailure::naming(
                    errno == EEXIST ? FailureKind::OutputExists : FailureKind::OutputUnwritable,
                    files[i].second, "cannot put " + files[i].second.toStdString() + " in place");
            placed << files[i].second;
        }
    } catch (...) {
        for (const QString &partial : partials)
            QFile::remove(partial);
        // What this call put in place is half a result without the rest;
        // what it replaced goes back, so the set stays as it was.
        for (const QString &file : placed)
            QFile::remove(file);
        for (int i : setAside)
            putInPlace(earlier[i], files[i].second, true);
        throw;
    }
    // The whole set is in place: what it replaced is no longer wanted.
    for (int i : setAside)
        QFile::remove(earlier[i]);
}

} // namespace talvorin::core
