#include "workplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString installedAssets(const QString &programFolder) {
    const QString assets = QDir::cleanPath(programFolder + "/../share/talvorin/system");
    return QFileInfo(assets).isDir() ? assets : QString();
}

QString chooseWorkFolder(const QString &setting, bool installed, const QString &home,
                         const QString &current) {
    if (setting.isEmpty())
        return installed ? home + "/Talvorin" : current;
    if (setting == "~")
        return home;
    if (setting.startsWith("~/"))
        return QDir::cleanPath(home + setting.mid(1));
    return QDir::cleanPath(QDir(home).absoluteFilePath(setting));
}

QString prepareWorkFolder(const QString &folder, const QString &assets) {
    if (!QDir().mkpath(folder))
        return "无法创建工作文件夹 " + folder + "（设置 work_folder）";
    if (assets.isEmpty())
        return QString();
    const QString link = folder + "/system";
    const QFileInfo present(link);
    if (present.isSymLink()) {
        if (present.symLinkTarget() == QFileInfo(assets).absoluteFilePath())
            return QString();
        // A link left by an install elsewhere (or dangling): it is ours to renew.
        QFile::remove(link);
    } else if (present.exists()) {
        return QString();
    }
    if (!QFile::link(assets, link))
        return "无法在工作文件夹中放置程序的图片与停顿音频：" + link;
    return QString();
}
