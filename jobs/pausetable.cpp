#include "jobs/pausetable.h"

#include <algorithm>

namespace talvorin::jobs {

QStringList pauseLabels() {
    return {QStringLiteral("后不停顿"), QStringLiteral("后接停顿1秒"),
            QStringLiteral("后接停顿2秒"), QStringLiteral("后接停顿3秒")};
}

int pauseSeconds(const QString &pauseLabel) {
    return std::max(0, static_cast<int>(pauseLabels().indexOf(pauseLabel)));
}

QString pauseLabelFor(int seconds) {
    return pauseLabels().value(seconds);
}

QString pauseClipName(int seconds) {
    return QString::number(seconds) + "s.mp3";
}

} // namespace talvorin::jobs
