#include "app/playerplugin.h"

#include "app/previewplayer.h"
#include "core/startup.h"

#include <QPluginLoader>

namespace talvorin::app {

QString playerFolderBeside(const QString &programDir) {
    return programDir + "/../" TALVORIN_PLAYER_DIR;
}

QString defaultPlayerFolder() {
    return playerFolderBeside(core::programFolder());
}

QObject *makePreviewPlayer(const QString &folder, QObject *parent, QString *reason) {
    // A loader never unloads its plugin when it goes; players made from it
    // live on with their windows.
    QPluginLoader loader(folder + "/libtalvorin_player.so");
    auto *factory = qobject_cast<PreviewPlayerFactory *>(loader.instance());
    if (!factory) {
        *reason = loader.errorString();
        return nullptr;
    }
    return factory->createPlayer(parent);
}

} // namespace talvorin::app
