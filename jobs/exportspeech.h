#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

namespace talvorin::jobs {

// What 导出 is asked to copy, filled by the front end: a saved MP3 and the
// files made of it (empty, or not there, for none).
struct ExportRequest {
    QString speech;
    QString subtitles;
    QString srt;
    QString video;
};

// What 导出 copies, as (from, to) pairs named folder/base plus each file's
// suffix: the MP3, with its ASS, SRT and video where they are. Throws
// JobFailure (NoSpeechToMerge) when the request names no MP3.
QList<QPair<QString, QString>> exportCopies(const ExportRequest &request, const QString &folder,
                                            const QString &base);

// A file name made of a text's first words: its letters and digits (with
// single spaces between words) up to its first pause mark or line break, at
// most 16 of them; empty when the text has none.
QString exportNameOf(const QString &text);

// The name 导出 proposes for the request's speech (without ".mp3"): the
// imported file's name when the speech is of that file's text (its first
// words are the first words of the speech's subtitles), else the first words
// of the subtitles, else the speech's stamp.
QString proposedExportName(const ExportRequest &request, const QString &importedName,
                           const QString &importedText);

// Asked before an export: (the targets that are there already and would be
// replaced, the other files of the same base name, which are left as they
// are) -> whether to go on.
using ConfirmExport = std::function<bool(const QStringList &replaced, const QStringList &others)>;

// What an export did: the files it wrote into the folder, or none when the
// user declined to replace what was there.
struct ExportResult {
    bool declined = false;
    QString folder;
    QStringList names;
};

// 导出 to the path the user chose (its folder, and its name without ".mp3" as
// the base): confirm is asked when a target is there already or another file
// has the same base name, and nothing is copied when it says no; the copies
// replace what was there as a set or not at all. Throws JobFailure when there
// is nothing to export or a copy fails.
ExportResult exportSpeech(const ExportRequest &request, const QString &chosenPath,
                          const ConfirmExport &confirm);

} // namespace talvorin::jobs
