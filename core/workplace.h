#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace talvorin::core {

// The read-only parts of an installed program, found from its own folder
// (<prefix>/bin): the assets in <prefix>/share/talvorin/system. Empty when the
// program runs from a build tree, which has no such folder.
QString installedAssets(const QString &programFolder);

// The folder the window works in: the work_folder setting when it is given (a
// leading "~" or a relative path is taken from the home folder), else
// home/Talvorin for an installed program, else the current directory, as a
// program started from a build or by scripts/run always has.
QString chooseWorkFolder(const QString &setting, bool installed, const QString &home,
                         const QString &current);

// A folder that could not be the work folder, and why.
struct UnusableFolder {
    enum class Why {
        IsAFile,
        CannotCreate,
        CannotWrite,
        // It holds others' files, and so does every folder of the program's
        // names inside it.
        OthersEverywhereInside,
    };
    // The folder tried.
    QString folder;
    Why why;
    // The name of the folder made inside it that failed for `why`; empty
    // when the folder itself did.
    QString inside;
};

// What settling the work folder has to tell.
struct WorkFolderNotice {
    enum class Kind {
        // The unusable folders were passed over for `folder`.
        MovedElsewhere,
        // `candidate` holds others' files: the work goes into `folder`, made inside it.
        MadeInside,
        // None of the unusable folders can be used: nothing can be saved.
        NoneUsable,
        // `folder` cannot be made.
        CannotCreate,
        // The assets cannot be shown in the work folder by the link `folder`.
        CannotShowAssets,
    };
    Kind kind;
    QString folder;
    QString candidate;
    QList<UnusableFolder> unusable;
    // The folders passed over come from the work_folder setting.
    bool fromSetting = false;
};

// Creates the work folder when it is missing and, when assets is given, makes
// its system folder show them (a link, renewed when it points elsewhere; a
// real folder of the user's is left alone). Returns what could not be done;
// none when all is in place.
std::optional<WorkFolderNotice> prepareWorkFolder(const QString &folder, const QString &assets);

// Where the window works, and what start-up has to tell about it.
struct WorkFolderChoice {
    QString folder;
    QList<WorkFolderNotice> notices;
};

// The folder the window works in, one the program may empty its folders in
// (语音, 视频, cache…): chooseWorkFolder's when it is the program's own (it
// bears the program's mark, or it is new or empty and is marked now; an
// earlier version's, holding the link to the installed assets, is marked
// too), else a folder of the program's own made inside it (Talvorin, or
// Talvorin-2… when that one is someone else's), said once, when it is made.
// A folder that cannot be used (a file, not writable) is said, with where
// the work goes instead: the default folder, else home/Talvorin. The chosen
// folder is then prepared with prepareWorkFolder (the assets' link; a folder
// made inside a build's work folder links that folder's system).
WorkFolderChoice settleWorkFolder(const QString &setting, bool installed, const QString &home,
                                  const QString &current, const QString &assets);
// The file by which a folder is the program's own.
QString ownFolderMark();

} // namespace talvorin::core
