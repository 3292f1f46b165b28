#include "core/workplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace talvorin::core {

namespace {

// The name of the folder made inside one that holds others' things.
const QString kOwnName = QStringLiteral("Talvorin");
// Talvorin, Talvorin-2, … Talvorin-9.
const int kOwnNames = 9;
// What the mark says to whoever opens it.
const QByteArray kMarkText = "Talvorin 的工作文件夹：程序会清空其中的 语音、视频、cache 等文件夹，"
                             "请不要在这里存放自己的文件。\n";

enum class Ownership {
    // It bore the mark already.
    Own,
    // It was missing or empty, and is marked now.
    MadeNow,
    // It holds what the program did not make.
    Others,
    Unusable,
};

// Writes the mark; false when the folder cannot be written, which every
// start learns this way before a job finds out.
bool mark(const QString &folder) {
    QFile file(folder + "/" + ownFolderMark());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(kMarkText) == kMarkText.size();
}

bool holdsNothing(const QString &folder) {
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .isEmpty();
}

// Only the program links the installed assets into a folder: an earlier
// version made this one and worked in it.
bool earlierVersionsFolder(const QString &folder, const QString &assets) {
    const QFileInfo link(folder + "/system");
    return !assets.isEmpty() && link.isSymLink() &&
           link.symLinkTarget() == QFileInfo(assets).absoluteFilePath();
}

Ownership claim(const QString &folder, const QString &assets, UnusableFolder::Why *why) {
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) {
        *why = UnusableFolder::Why::IsAFile;
        return Ownership::Unusable;
    }
    if (!info.exists() && !QDir().mkpath(folder)) {
        *why = UnusableFolder::Why::CannotCreate;
        return Ownership::Unusable;
    }
    const bool marked = QFileInfo(folder + "/" + ownFolderMark()).isFile();
    if (!marked && !holdsNothing(folder) && !earlierVersionsFolder(folder, assets))
        return Ownership::Others;
    if (!mark(folder)) {
        *why = UnusableFolder::Why::CannotWrite;
        return Ownership::Unusable;
    }
    return marked ? Ownership::Own : Ownership::MadeNow;
}

// The first of Talvorin, Talvorin-2, … inside the folder that is the
// program's or can be made so; empty, with *unusable saying why, when none can.
QString ownFolderInside(const QString &folder, const QString &assets, bool *madeNow,
                        UnusableFolder *unusable) {
    for (int n = 1; n <= kOwnNames; ++n) {
        const QString name = kOwnName + (n > 1 ? "-" + QString::number(n) : QString());
        const Ownership own = claim(folder + "/" + name, assets, &unusable->why);
        if (own == Ownership::Unusable) {
            unusable->inside = name;
            return QString();
        }
        if (own != Ownership::Others) {
            *madeNow = own == Ownership::MadeNow;
            return folder + "/" + name;
        }
    }
    unusable->why = UnusableFolder::Why::OthersEverywhereInside;
    return QString();
}

} // namespace

QString ownFolderMark() {
    return QStringLiteral(".talvorin-work");
}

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

std::optional<WorkFolderNotice> prepareWorkFolder(const QString &folder, const QString &assets) {
    if (!QDir().mkpath(folder))
        return WorkFolderNotice{WorkFolderNotice::Kind::CannotCreate, folder, {}, {}, false};
    if (assets.isEmpty())
        return std::nullopt;
    const QString link = folder + "/system";
    const QFileInfo present(link);
    if (present.isSymLink()) {
        if (present.symLinkTarget() == QFileInfo(assets).absoluteFilePath())
            return std::nullopt;
        // A link left by an install elsewhere (or dangling): it is ours to renew.
        QFile::remove(link);
    } else if (present.exists()) {
        return std::nullopt;
    }
    if (!QFile::link(assets, link))
        return WorkFolderNotice{WorkFolderNotice::Kind::CannotShowAssets, link, {}, {}, false};
    return std::nullopt;
}

WorkFolderChoice settleWorkFolder(const QString &setting, bool installed, const QString &home,
                                  const QString &current, const QString &assets) {
    QStringList candidates{chooseWorkFolder(setting, installed, home, current)};
    for (const QString &fallback :
         {chooseWorkFolder(QString(), installed, home, current), home + "/" + kOwnName}) {
        if (!candidates.contains(fallback))
            candidates << fallback;
    }
    WorkFolderChoice choice;
    QList<UnusableFolder> unusable;
    for (const QString &candidate : candidates) {
        UnusableFolder passedOver{candidate, UnusableFolder::Why::CannotCreate, QString()};
        bool madeNow = false;
        const Ownership own = claim(candidate, assets, &passedOver.why);
        QString folder = own == Ownership::Unusable ? QString() : candidate;
        if (own == Ownership::Others)
            folder = ownFolderInside(candidate, assets, &madeNow, &passedOver);
        if (folder.isEmpty()) {
            unusable << passedOver;
            continue;
        }
        if (!unusable.isEmpty())
            choice.notices << WorkFolderNotice{WorkFolderNotice::Kind::MovedElsewhere, folder,
                                               QString(), unusable, !setting.isEmpty()};
        if (madeNow)
            choice.notices << WorkFolderNotice{
                WorkFolderNotice::Kind::MadeInside, folder, candidate, {}, false};
        // Started from a build in a folder holding the assets, the folder
        // made inside it shows them too.
        const QString shown =
            assets.isEmpty() && folder != candidate && QFileInfo(candidate + "/system").isDir()
                ? candidate + "/system"
                : assets;
        if (const std::optional<WorkFolderNotice> problem = prepareWorkFolder(folder, shown))
            choice.notices << *problem;
        choice.folder = folder;
        return choice;
    }
    choice.notices << WorkFolderNotice{WorkFolderNotice::Kind::NoneUsable, QString(), QString(),
                                       unusable, !setting.isEmpty()};
    choice.folder = current;
    return choice;
}

} // namespace talvorin::core
