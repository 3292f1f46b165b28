#include "workfolders.h"

#include "childprocess.h"

#include <QDir>
#include <QFile>
#include <iostream>
#include <stdexcept>

QString workPathFrom(const QString &nativeDirectory) {
    QString path = nativeDirectory;
    return path.replace(QLatin1Char('\\'), QLatin1String("//"));
}

QString workPath() {
    return workPathFrom(QDir::toNativeSeparators(QDir::currentPath()));
}

QString workFolder(const QString &name) {
    return workPath() + "/" + name;
}

void removeImg(const QString &folder) {
    QDir dir(folder);
    if (dir.exists() && dir.removeRecursively())
        return;
    try {
        ChildProcess::start("rm", {"-rf", "--", folder})->wait();
    } catch (const std::exception &) {
        // The second attempt is best effort; the caller's mkdir tells the outcome.
    }
}

void removevd(const QString &file) {
    if (!QFile::remove(file))
        std::cout << "not found" << file.toStdString() << std::endl;
}

void resetFolder(const QString &folder) {
    if (QDir(folder).exists())
        removeImg(folder);
    if (!QDir().mkdir(folder))
        throw std::runtime_error("cannot create the folder " + folder.toStdString());
}

void ensureFolder(const QString &folder) {
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the folder " + folder.toStdString());
}

void moveFile(const QString &from, const QString &to) {
    if (!QFile::rename(from, to))
        throw std::runtime_error("cannot move " + from.toStdString() + " to " + to.toStdString());
}
