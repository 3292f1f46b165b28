#pragma once

#include "worklayout.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>

// The newest MP3 of 语音 (13-digit stamps sort by name); empty when there is none.
QString newestSpeech(const WorkLayout &work);

// What 导出 copies out of a work folder, as (from, to) pairs named
// folder/base plus each file's suffix: the newest MP3 of 语音 with its ASS and
// SRT where they are, and the merged video when it was made from that MP3 (a
// merge takes the newest speech, so a video made no earlier than it is).
// Throws JobFailure (NoSpeechToMerge) when 语音 holds no MP3.
QList<QPair<QString, QString>> exportCopies(const WorkLayout &work, const QString &folder,
                                            const QString &base);

// 导出 to the path the user chose (its folder, and its name without ".mp3" as
// the base): confirmReplace is asked with the targets that are there already
// and nothing is copied when it says no; the copies land whole or not at all.
// Returns the status-bar text of what was done; throws JobFailure when there
// is nothing to export or a copy fails.
QString exportSpeech(const WorkLayout &work, const QString &chosenPath,
                     const std::function<bool(const QStringList &)> &confirmReplace);
