#include "segmentsave.h"

#include "concatchunks.h"
#include "lentime.h"
#include "pausetable.h"
#include "productass.h"
#include "runworkers.h"
#include "synthesis.h"
#include "workfolders.h"

#include <QFileInfo>

namespace {

// Segment rows are spread over threads as JD chunks are.
const int kSegmentDivisor = 8;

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

QString pauseClip(const WorkLayout &work, const QString &pauseLabel) {
    const int seconds = pauseSeconds(pauseLabel);
    return seconds > 0 ? work.assets() + "/" + pauseClipName(seconds) : QString();
}

ClipSequence clipSequence(const WorkLayout &work, const QList<SegmentRow> &rows,
                          const QString &chunkDir) {
    ClipSequence clips;
    for (int i = 0; i < rows.size(); ++i) {
        // Only a segment with nothing to speak lacks its clip (the job has
        // checked); its pause still stands.
        const QString speech = chunkPath(chunkDir, i);
        if (QFileInfo::exists(speech)) {
            clips.paths << speech;
            clips.texts << rows[i].text;
        }
        const QString pause = pauseClip(work, rows[i].pauseLabel);
        if (!pause.isEmpty()) {
            clips.paths << pause;
            clips.texts << " ";
        }
    }
    return clips;
}

void requirePauseClips(const WorkLayout &work, const QList<SegmentRow> &rows) {
    for (const SegmentRow &row : rows) {
        const QString clip = pauseClip(work, row.pauseLabel);
        if (!clip.isEmpty() && !QFileInfo(clip).isFile())
            throw JobFailure::naming(FailureKind::PauseClipMissing, clip,
                                     "the pause clip " + clip.toStdString() + " is missing");
    }
}

MadeSpeech productmainSegments(const JobContext &ctx, const JobInputs &inputs,
                               const QString &chunkDir, const QString &clipDir) {
    const SegmentLists lists = segmentLists(inputs.segmentRows);
    printList(ctx, lists.texts);
    printList(ctx, lists.pauses);
    const int rows = lists.texts.size();
    // Before any request: a missing clip would fail the save after paying.
    requirePauseClips(ctx.media.work, inputs.segmentRows);

    // Rows may speak through both services: the slower known rate paces the grouping.
    double rate = 0;
    for (const SynthVoice &voice : lists.voices) {
        const double known = knownRate(ctx.settings, voice.provider);
        if (known > 0 && (rate <= 0 || known < rate))
            rate = known;
    }
    SynthRecords records(lists.texts, kSegmentDivisor, rate);
    const SynthContext synth = synthContext(ctx, lists.texts, &records);
    runWorkers(
        rows, kSegmentDivisor,
        [&](int start, int end) {
            productwav_sp_thds(synth, start, end, lists.texts, lists.voices, chunkDir);
        },
        ctx.log);
    requireChunkFiles(lists.texts, chunkDir, records.failures, ctx.cancel);
    if (rows == 0)
        throw JobFailure(FailureKind::NoSegments, "the segment table has no segment row");

    const ClipSequence clips = clipSequence(ctx.media.work, inputs.segmentRows, chunkDir);
    if (countMp3(chunkDir) == 0)
        throw JobFailure(FailureKind::NothingToSay, "no segment has anything to speak");
    for (int j = 0; j < clips.paths.size(); ++j)
        copyFile(clips.paths[j], chunkPath(clipDir, j));

    ensureFolder(ctx.media.work.speech());
    const QString outputPath = newOutputPath(ctx);
    QList<double> durations;
    if (clips.paths.size() > 1) {
        durations = concatChunks(ctx.media, clipDir, outputPath);
    } else {
        // One row without a pause: its clip is the whole output.
        moveFile(chunkPath(clipDir, 0), outputPath);
        durations << getLenTime(outputPath);
    }
    return {rows, outputPath, productassClips(ctx.media, outputPath, clips.texts, durations)};
}
