#pragma once

#include "jobcontext.h"
#include "jobinputs.h"

#include <QPair>
#include <QString>
#include <QStringList>

// The pause labels of the table, each with the clip (in system/) it adds after
// its segment; "后不停顿" adds none.
QString pauseClip(const QString &workRoot, const QString &pauseLabel);

// The clips of a segment-mode save, in the order they are joined, with the
// text each shows as a subtitle (a pause clip shows a single space).
struct ClipSequence {
    QStringList paths;
    QStringList texts;
};
// Walks the segments: each speech clip that was written (chunkDir/(i+1).mp3),
// then its pause clip where its row asks for one.
ClipSequence clipSequence(const QString &workRoot, const QList<SegmentRow> &rows,
                          const QString &chunkDir);

// Segment mode's stages from input to subtitles: one clip per row, synthesised
// by the row's own service, pause clips between, joined in cache2 and timed
// clip by clip. Returns (number of rows, output path).
QPair<int, QString> productmainSegments(const JobContext &ctx, const JobInputs &inputs,
                                        const QString &chunkDir, const QString &clipDir);
