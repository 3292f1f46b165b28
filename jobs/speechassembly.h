#pragma once

#include "core/taskqueue.h"
#include "jobs/jobcontext.h"
#include "jobs/speechpiece.h"
#include "media/publishcheck.h"
#include "media/voicetrack.h"

#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <mutex>

namespace talvorin::jobs {

// Makes a save's pieces as their audio comes in, beside the synthesis that is
// still going on (as many at once as the machine has cores), each levelled
// to the request's loudness target.
class SpeechAssembly {
public:
    // Pieces' files go into dir, levelled to the target; keepPcm keeps their
    // levelled samples (for music).
    SpeechAssembly(const JobContext &ctx, const media::LoudnessTarget &target, const QString &dir,
                   bool keepPcm);
    // Waits for the pieces under way (a failed job's included).
    ~SpeechAssembly();

    // Queues the piece at `index` of the speech (from any thread); `last`
    // says whether it ends the speech.
    void add(int index, PieceSource source, bool last);
    // Waits for every piece queued and gives them in the order of their
    // indexes; throws the first failure.
    QList<MadePiece> pieces();
    // Makes every piece again, levelled to another target.
    void retarget(const media::LoudnessTarget &target);
    // The target the speech as a whole is to meet (the one it was made with).
    const media::LoudnessTarget &wanted() const { return wanted_; }

private:
    struct Queued {
        PieceSource source;
        bool last = false;
    };
    void post(int index, const Queued &queued);

    const JobContext &ctx_;
    QString dir_;
    bool keepPcm_;
    const media::LoudnessTarget wanted_;
    media::LoudnessTarget target_;
    std::mutex mutex_;
    QMap<int, Queued> queued_;
    QMap<int, MadePiece> made_;
    core::TaskQueue queue_;
};

// A save's speech as it was published.
struct PublishedSpeech {
    QString mp3;
    media::CheckedSound checked;
    // The pieces it was joined from, in order, where each starts in it
    // (samples at kSpeechRate) and how many of its samples it takes up to the
    // next piece.
    QList<MadePiece> pieces;
    QList<qint64> offsets;
    QList<qint64> lengths;
    // The levelled voice laid out as the MP3 holds it (with keepPcm).
    media::VoiceTrack voice;
};

// Says 正在拼接音频, joins the assembly's pieces, in order, without encoding
// them again, under a temporary name beside output, checks the result
// (checkMp3; a join of pieces lasting a minute or more moves the bar up to
// kJoinEnd as it goes) and only then puts it in place as output. Pieces levelled one by one
// seldom miss the job's target as a whole; when they do (short segments, a
// peak that encoding raised), they are made again aimed that much the other
// way, at most twice. Throws JobFailure; nothing is left at output on a failure.
PublishedSpeech publishSpeech(const JobContext &ctx, SpeechAssembly &assembly,
                              const QString &output);

// The timelines of the pieces, each moved to where its text starts in the
// whole (textStarts, UTF-16 positions), its last span taking the silence up to
// the next piece: where the text's requests lie in the published speech.
core::SpeechTimeline publishedTimeline(const PublishedSpeech &speech, const QList<int> &textStarts);

// Publishes a sound made elsewhere (a mix): checked and held to the job's
// target under its temporary name, then put in place as output; the made
// file is removed either way. Told how many samples are checked as it goes
// (may be empty).
media::CheckedSound publishChecked(const JobContext &ctx, const media::LoudnessTarget &target,
                                   const QString &made, const QString &output,
                                   const std::function<void(qint64 samples)> &checked = {});

} // namespace talvorin::jobs
