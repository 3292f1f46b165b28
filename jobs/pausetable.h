#pragma once

#include <QString>
#include <QStringList>

namespace talvorin::jobs {

// The pause a segment row asks for after its speech, as the table's box
// shows it: the four captions, in the box's order, for 0, 1, 2 and 3 seconds.
QStringList pauseLabels();
// The seconds of a caption (0 for 后不停顿 and for any other text).
int pauseSeconds(const QString &pauseLabel);
// The caption of 0-3 seconds.
QString pauseLabelFor(int seconds);
// The pause clip of 1-3 seconds in the assets: Ns.mp3.
QString pauseClipName(int seconds);

} // namespace talvorin::jobs
