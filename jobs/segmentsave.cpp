#include "segmentsave.h"

#include "concatchunks.h"
#include "lentime.h"
#include "productass.h"
#include "runworkers.h"
#include "synthesis.h"
#include "workfolders.h"

#include <QFileInfo>

namespace {

// Segment rows are spread over threads as JD chunks are.
const int kSegmentDivisor = 8;
const QString kNoPause = QStringLiteral("后不停顿");

struct SegmentLists {
    QStringList texts, pauses;
    QList<SynthVoice> voices;
};

SegmentLists segmentLists(const QList<SegmentRow> &rows) {
    SegmentLists lists;
    for (const SegmentRow &row : rows) {
        lists.texts << row.text;
        lists.voices << resolveVoice(row.voiceLabel, row.speedLabel, row.pitchLabel);
        lists.pauses << row.pauseLabel;
    }
    return lists;
}

} // namespace

QString pauseClip(const QString &workRoot, const QString &pauseLabel) {
    static const QStringList labels{"后接停顿1秒", "后接停顿2秒", "后接停顿3秒"};
    const int seconds = labels.indexOf(pauseLabel) + 1;
    return seconds > 0 ? workFolder(workRoot, "system") + "/" + QString::number(seconds) + "s.mp3"
                       : QString();
}

ClipSequence clipSequence(const QString &workRoot, const QList<SegmentRow> &rows,
                          const QString &chunkDir) {
    ClipSequence clips;
    for (int i = 0; i < rows.size(); ++i) {
        // Only a segment with nothing but white space may lack its clip
        // (the job has checked); its pause still stands.
        const QString speech = chunkPath(chunkDir, i);
        if (QFileInfo::exists(speech)) {
            clips.paths << speech;
            clips.texts << rows[i].text;
        }
        const QString pause = pauseClip(workRoot, rows[i].pauseLabel);
        if (!pause.isEmpty()) {
            clips.paths << pause;
            clips.texts << " ";
        }
    }
    return clips;
}

QPair<int, QString> productmainSegments(const JobContext &ctx, const JobInputs &inputs,
                                        const QString &chunkDir, const QString &clipDir) {
    const SegmentLists lists = segmentLists(inputs.segmentRows);
    printList(lists.texts);
    printList(lists.pauses);
    const int rows = lists.texts.size();

    SynthRecords records(lists.texts, kSegmentDivisor);
    const SynthContext synth = synthContext(ctx, rows, &records);
    runWorkers(rows, kSegmentDivisor, [&](int start, int end) {
        productwav_sp_thds(synth, start, end, lists.texts, lists.voices, chunkDir);
    });
    requireChunkFiles(lists.texts, chunkDir, records.failures);
    if (rows == 0)
        throw JobFailure(FailureKind::NoSegments, "the segment table has no segment row");

    const ClipSequence clips = clipSequence(ctx.media.workRoot, inputs.segmentRows, chunkDir);
    if (countMp3(chunkDir) == 0)
        throw JobFailure(FailureKind::NothingToSay, "no segment has anything to speak");
    for (int j = 0; j < clips.paths.size(); ++j)
        copyFile(clips.paths[j], chunkPath(clipDir, j));

    ensureFolder(ctx.media.folder("语音"));
    const QString outputPath = newOutputPath(ctx);
    QList<double> durations;
    if (clips.paths.size() > 1) {
        durations = concatChunks(ctx.media, clipDir, outputPath);
    } else {
        // One row without a pause: its clip is the whole output.
        moveFile(chunkPath(clipDir, 0), outputPath);
        durations << getLenTime(outputPath);
    }
    productassClips(ctx.media, outputPath, clips.texts, durations);
    return {rows, outputPath};
}
