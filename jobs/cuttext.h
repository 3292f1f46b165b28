#pragma once

#include <QString>
#include <QStringList>

namespace talvorin::jobs {

// Cuts at the first line break at least `limit` characters after the last cut
// (code points). The line break at a cut ends one chunk and begins the next.
QStringList cutAtLineBreaks(const QString &text, int limit);
QStringList cuttext(const QString &text);  // limit 300, for saves
QStringList cuttext2(const QString &text); // limit 50, for previews
// Where each chunk starts (UTF-16 position) in the text it was cut from:
// right after the one before, less the line break the two share.
QList<int> chunkStarts(const QStringList &chunks);

} // namespace talvorin::jobs
