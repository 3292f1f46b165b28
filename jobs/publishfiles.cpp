#include "publishfiles.h"

#include "jobfailure.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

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
    QStringList partials;
    for (const auto &file : files) {
        const QFileInfo target(file.second);
        partials << target.absolutePath() + "/." + target.fileName() + "." +
                        QString::number(QCoreApplication::applicationPid()) + ".part";
    }
    QStringList placed;
    try {
        for (int i = 0; i < files.size(); ++i) {
            QFile::remove(partials[i]);
            if (!QFile::copy(files[i].first, partials[i]))
                throw JobFailure::naming(FailureKind::OutputUnwritable, files[i].second,
                                         "cannot copy to " + partials[i].toStdString());
        }
        for (int i = 0; i < files.size(); ++i) {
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
        // without replace nothing of anyone else's was there before.
        if (!replace) {
            for (const QString &file : placed)
                QFile::remove(file);
        }
        throw;
    }
}
