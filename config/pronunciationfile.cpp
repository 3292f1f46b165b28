#include "config/pronunciationfile.h"

#include "config/settings.h"

#include <QFileInfo>

namespace talvorin::config {

QString pronunciationsFilePath() {
    return QFileInfo(settingsFilePath()).absolutePath() + "/pronunciations.txt";
}

core::Pronunciations loadPronunciations(const QString &path, QStringList *notices, bool *readable) {
    core::PronunciationFile file;
    const bool read = core::readPronunciations(path, &file);
    if (readable)
        *readable = read;
    if (!read) {
        *notices << "无法读取读音修正文件：" + path;
        return {};
    }
    if (!file.malformedLines.isEmpty())
        *notices << core::malformedLinesNotice(file.malformedLines);
    return core::Pronunciations(file.entries);
}

} // namespace talvorin::config
