#include "app/mainwindow.h"
#include "app/translations.h"
#include "app/windowtext.h"
#include "config/settings.h"
#include "core/startup.h"
#include "core/workplace.h"

#include "core/version.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstring>
#include <iostream>

namespace talvorin::app {

// The window's program. main() stays outside the namespace and hands over to it.
int runWindow(int argc, char *argv[]) {
    // Answered before any window or settings file: it needs neither.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "talvorin " << core::versionText().toStdString() << std::endl;
        return 0;
    }
    core::prependToPath(core::programFolder());
    config::AppSettings settings = config::loadSettings();
    // Installed, the program is started from the menu in the home folder; it
    // works in a folder of its own instead of scattering its folders there,
    // and never empties folders of the same names that are the user's.
    const QString assets = core::installedAssets(core::programFolder());
    const core::WorkFolderChoice work = core::settleWorkFolder(
        settings.workFolder, !assets.isEmpty(), QDir::homePath(), QDir::currentPath(), assets);
    QStringList workNotices;
    for (const core::WorkFolderNotice &notice : work.notices)
        workNotices << windowText(notice);
    QDir::setCurrent(work.folder);
    QApplication app(argc, argv);
    // The window is Chinese; so are the standard dialogs it opens.
    installChineseTranslations(app);
    MyMainWindow window(settings, workNotices);
    window.show();
    // A first start without keys leads to where they are filled in.
    if (settings.created && !settings.missing.isEmpty())
        QTimer::singleShot(0, &window, &MyMainWindow::editSettings);
    const int status = app.exec();
    // Closing the window stops a job that still runs; the program ends once
    // the job has put back what it had replaced.
    window.stopJobs();
    return status;
}

} // namespace talvorin::app

int main(int argc, char *argv[]) {
    return talvorin::app::runWindow(argc, argv);
}
