#pragma once

namespace talvorin::core {

// Every value the progress bar is sent, in one place. A save (either mode) and
// a preview send kStarted, kFoldersReady, kTextCut (single text and preview
// only), one synthesis step per chunk from kSynthesisFrom spread over
// kSynthesisSpan, the join's steps up to kJoinEnd (several chunks only), then
// kSubtitlesDone, kMusicDone (with music) and kDone. A
// merge sends kStarted, kBurnInStarted, values that follow the burn-in up to
// just under kBurnInCap, its merge steps from kMergeFrom up to each stage's
// cap, and kDone.
namespace progressplan {

constexpr int kStarted = 0;
constexpr int kFoldersReady = 5;
constexpr int kTextCut = 10;

// proc starts here; the chunks of one job share the span between them, so a
// one-chunk job steps straight to 60.
constexpr double kSynthesisFrom = 20;
constexpr double kSynthesisSpan = 40;
// proc never passes this, however many steps a job makes.
constexpr double kSynthesisCap = 95;

// A join of many chunks moves the bar from where synthesis left it up to
// here, as its output grows.
constexpr int kJoinEnd = 85;
constexpr int kSubtitlesDone = 90;
constexpr int kMusicDone = 95;
constexpr int kDone = 100;

// The merge's own accumulator, proc2, starts here and each merge step adds
// half a point up to the cap of its stage.
constexpr int kBurnInStarted = 20;
constexpr double kMergeFrom = 50;
constexpr double kMergeStep = 0.5;
constexpr double kBurnInCap = 50;
constexpr double kNewSoundCap = 90;
constexpr double kResultCopyCap = 99;

} // namespace progressplan

} // namespace talvorin::core
