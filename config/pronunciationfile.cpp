#include "config/pronunciationfile.h"

#include "config/settings.h"

#include <QFileInfo>

QString pronunciationsFilePath() {
    return QFileInfo(settingsFilePath()).absolutePath() + "/pronunciations.txt";
}

Pronunciations loadPronunciations(const QString &path, QStringList *notices, bool *readable) {
    PronunciationFile file;
    const bool read = readPronunciations(path, &file);
    if (readable)
        *readable = read;
    if (!read) {
        *notices << "无法读取读音修正文件：" + path;
        return {};
    }
    if (!file.malformedLines.isEmpty())
        *notices << malformedLinesNotice(file.malformedLines);
    return Pronunciations(file.entries);
}
