/*
 * Changes the environment of this process, so only children started afterwards inherit it, and
 * resolves the executable's folder through Linux's /proc/self/exe link.
 */
#include "core/startup.h"

#include <QDir>
#include <QFileInfo>

namespace talvorin::core {

void prependToPath(const QString &folder) {
    const QByteArray old = qgetenv("PATH");
    qputenv("PATH", QDir::toNativeSeparators(folder).toLocal8Bit() +
                        QDir::listSeparator().toLatin1() + old);
}

QString programFolder() {
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
        .absolutePath();
}

} // namespace talvorin::core
