#pragma once

namespace talvorin::core {

// What a job is doing now. A job reports the stage as a value; each front end
// puts it into its own words (the window's status bar, the command line's
// line beside a file's bar).
enum class JobStage {
    Synthesising,
    JoiningAudio,
    MakingSubtitles,
    MixingMusic,
    BurningSubtitles,
    MergingVideo,
};

// Why the synthesis waits before sending again.
enum class RetryCause { None, ServiceBusy, ServiceUnreachable };

// A stage with the figures the synthesis tells along with it.
struct StageReport {
    JobStage stage = JobStage::Synthesising;
    // The chunks with something to speak, and how many of them came in.
    int chunksDone = 0;
    int chunks = 0;
    // The share of the text answered, in percent; -1 where the job does not
    // tell it (a text of few chunks).
    int answeredPercent = -1;
    // The attempt about to be made after a refusal or a failed connection.
    RetryCause retryCause = RetryCause::None;
    int retryAttempt = 0;
};

} // namespace talvorin::core
