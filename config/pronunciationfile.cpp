#include "config/pronunciationfile.h"

#include "config/settings.h"

#include <QFileInfo>

namespace talvorin::config {

QString pronunciationsFilePath() {
    return QFileInfo(settingsFilePath()).absolutePath() + "/pronunciations.txt";
}

LoadedPronunciations loadPronunciations(const QString &path) {
    core::PronunciationFile file;
    if (!core::readPronunciations(path, &file))
        return {{}, false, {}};
    return {core::Pronunciations(file.entries), true, file.malformedLines};
}

} // namespace talvorin::config
