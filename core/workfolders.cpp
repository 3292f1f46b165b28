/*
 * Makes, empties, moves and fills the folders and files that jobs work in. The functions that
 * create, move, copy or write throw JobFailure with FileError, while removeImg and removevd return
 * nothing about a failure. resetFolder joins the two kinds: it ignores how the removal went and
 * lets mkdir decide.
 */
#include "core/workfolders.h"

#include "core/childprocess.h"
#include "core/jobfailure.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace talvorin::core {

QString workPathFrom(const QString &nativeDirectory) {
    QString path = nativeDirectory;
    // replace() changes the string in place, hence the copy: "a\b" becomes "a//b".
    return path.replace(QLatin1Char('\\'), QLatin1String("//"));
}

QString workPath() {
    return workPathFrom(QDir::toNativeSeparators(QDir::currentPath()));
}

void removeImg(const QString &folder) {
    QDir dir(folder);
    if (dir.exists() && dir.removeRecursively())
        return;
    // The second attempt is best effort and its outcome is not read: the
    // caller's mkdir tells whether the folder is gone.
    try {
        (void)ChildProcess::start("rm", {"-rf", "--", folder})->wait();
    } catch (const std::exception &) {
    }
}

void removevd(const QString &file) {
    if (!QFile::remove(file))
        std::cout << "not found" << file.toStdString() << std::endl;
}

void resetFolder(const QString &folder) {
    if (QDir(folder).exists())
        removeImg(folder);
    // mkdir fails on a folder that still exists, which is how a failed removal shows; it makes one
    // level only, so the parent must be there.
    if (!QDir().mkdir(folder))
        throw JobFailure(FailureKind::FileError,
                         "cannot create the folder " + folder.toStdString());
}

void ensureFolder(const QString &folder) {
    // Unlike mkdir, mkpath also makes missing parents and succeeds when the folder is already
    // there.
    if (!QDir().mkpath(folder))
        throw JobFailure(FailureKind::FileError,
                         "cannot create the folder " + folder.toStdString());
}

void moveFile(const QString &from, const QString &to) {
    // QFile::rename refuses a target that exists; replaceFile is the one that overwrites.
    if (!QFile::rename(from, to))
        throw JobFailure(FailureKind::FileError,
                         "cannot move " + from.toStdString() + " to " + to.toStdString());
}

void replaceFile(const QString &from, const QString &to) {
    // rename works only within one file system, so both paths must be on the same one. The encoded
    // names are temporaries that live until the call returns.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw JobFailure(FailureKind::FileError,
                         "cannot move " + from.toStdString() + " to " + to.toStdString());
}

void copyFile(const QString &from, const QString &to) {
    if (!QFile::copy(from, to))
        throw JobFailure(FailureKind::FileError,
                         "cannot copy " + from.toStdString() + " to " + to.toStdString());
}

void savewav(const QByteArray &audio, const QString &path) {
    QFile file(path);
    // Truncate empties an earlier file on opening, so its contents are gone even when the write
    // then fails.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(audio) != audio.size())
        throw JobFailure(FailureKind::FileError, "cannot write " + path.toStdString());
}

} // namespace talvorin::core
