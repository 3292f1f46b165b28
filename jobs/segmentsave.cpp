#include "jobs/segmentsave.h"

#include "core/workfolders.h"
#include "jobs/pausetable.h"
#include "jobs/runworkers.h"
#include "jobs/synthesis.h"
#include "media/lentime.h"
#include "media/productass.h"

#include <QFileInfo>
#include <algorithm>

namespace talvorin::jobs {

namespace {

// Segment rows are spread over threads as JD chunks are.
const int kSegmentDivisor = 8;

struct SegmentLists {
    QStringList texts, pauses;
    QList<tts::SynthVoice> voices;
};

SegmentLists segmentLists(const QList<SpeechRow> &rows) {
    SegmentLists lists;
    for (const SpeechRow &row : rows) {
        lists.texts << row.text;
        lists.voices << row.voice;
        // The diagnostic line lists the pauses as the table showed them.
        lists.pauses << pauseLabelFor(row.pauseSeconds);
    }
    return lists;
}

} // namespace

QString pauseClip(const core::WorkLayout &work, int pauseSeconds) {
    return pauseSeconds > 0 ? work.assets() + "/" + pauseClipName(pauseSeconds) : QString();
}

ClipSequence clipSequence(const core::WorkLayout &work, const QList<SpeechRow> &rows) {
    ClipSequence clips;
    for (int i = 0; i < rows.size(); ++i) {
        // A segment with nothing to speak has no clip; its pause still stands.
        if (core::hasSpeakableText(rows[i].text)) {
            clips.rows << i;
            clips.paths << QString();
            clips.texts << rows[i].text;
        }
        const QString pause = pauseClip(work, rows[i].pauseSeconds);
        if (!pause.isEmpty()) {
            clips.rows << i;
            clips.paths << pause;
            clips.texts << " ";
        }
    }
    return clips;
}

void requirePauseClips(const core::WorkLayout &work, const QList<SpeechRow> &rows) {
    for (const SpeechRow &row : rows) {
        const QString clip = pauseClip(work, row.pauseSeconds);
        if (!clip.isEmpty() && !QFileInfo(clip).isFile())
            throw core::JobFailure::naming(core::FailureKind::PauseClipMissing, clip,
                                           "the pause clip " + clip.toStdString() + " is missing");
    }
}

QList<double> clipDurations(const PublishedSpeech &speech) {
    QList<double> durations;
    for (const qint64 length : speech.lengths)
        durations << static_cast<double>(length) / speech.checked.rate;
    return durations;
}

MadeSpeech productmainSegments(const JobContext &ctx, const SaveRequest &request,
                               const QString &chunkDir, const QString &clipDir, bool keepPcm) {
    const SegmentLists lists = segmentLists(request.rows);
    printList(ctx, lists.texts);
    printList(ctx, lists.pauses);
    const int rows = lists.texts.size();
    // Before any request: a missing clip would fail the save after paying.
    requirePauseClips(ctx.media.work, request.rows);
    const ClipSequence clips = clipSequence(ctx.media.work, request.rows);

    // Rows may speak through both services: the slower known rate paces the grouping.
    double rate = 0;
    for (const tts::SynthVoice &voice : lists.voices) {
        const double known = knownRate(ctx.settings, voice.provider);
        if (known > 0 && (rate <= 0 || known < rate))
            rate = known;
    }
    SynthRecords records(lists.texts, kSegmentDivisor, rate);
    SpeechAssembly assembly(ctx, request.making.loudness, clipDir, keepPcm);
    const auto isLast = [&](int clip) { return clip + 1 == clips.rows.size(); };
    // A pause is as long as its clip plays: it is silence, never the clip's
    // own encoding.
    for (int j = 0; j < clips.rows.size(); ++j) {
        if (!clips.paths[j].isEmpty())
            assembly.add(j, {{}, QString(), media::getLenTime(clips.paths[j])}, isLast(j));
    }
    const tts::SynthContext synth =
        synthContext(ctx, request.making.pronunciations, lists.texts, &records,
                     [&](int row, const tts::SpokenChunk &chunk) {
                         const int j = static_cast<int>(clips.rows.indexOf(row));
                         assembly.add(j, {chunk, lists.texts[row], 0}, isLast(j));
                     });
    runWorkers(
        rows, kSegmentDivisor,
        [&](int start, int end) {
            tts::productwav_sp_thds(synth, start, end, lists.texts, lists.voices, chunkDir);
        },
        ctx.log);
    requireSpokenChunks(lists.texts, records, ctx.cancel);
    if (rows == 0)
        throw core::JobFailure(core::FailureKind::NoSegments,
                               "the segment table has no segment row");
    if (!std::any_of(lists.texts.begin(), lists.texts.end(), core::hasSpeakableText))
        throw core::JobFailure(core::FailureKind::NothingToSay, "no segment has anything to speak");

    core::ensureFolder(ctx.media.work.speech());
    const PublishedSpeech speech = publishSpeech(ctx, assembly, newOutputPath(ctx));
    return {rows, speech,
            media::productassClips(ctx.media, speech.mp3, clips.texts, clipDurations(speech))};
}

} // namespace talvorin::jobs
