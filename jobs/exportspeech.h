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

// Asked before an export: (the targets that are there already and would be
// replaced, the other files of the same base name, which are left as they
// are) -> whether to go on.
using ConfirmExport = std::function<bool(const QStringList &replaced, const QStringList &others)>;

// 导出 to the path the user chose (its folder, and its name without ".mp3" as
// the base): confirm is asked when a target is there already or another file
// has the same base name, and nothing is copied when it says no; the copies
// replace what was there as a set or not at all. Returns the status-bar text
// of what was done; throws JobFailure when there is nothing to export or a
// copy fails.
QString exportSpeech(const WorkLayout &work, const QString &chosenPath,
                     const ConfirmExport &confirm);
