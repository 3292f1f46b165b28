#include "jobs/jobinputs.h"

#include "jobs/pausetable.h"

namespace talvorin::jobs {

SaveRequest saveRequestOf(const JobInputs &inputs) {
    SaveRequest request;
    request.text = inputs.text;
    request.segments = inputs.mode == InputMode::Segments;
    // The editor's voice boxes are hidden in segment mode: only the rows speak.
    if (!request.segments)
        request.voice = tts::resolveVoice(inputs.voiceLabel, inputs.speedLabel, inputs.pitchLabel);
    else {
        for (const SegmentRow &row : inputs.segmentRows)
            request.rows << SpeechRow{
                row.text, tts::resolveVoice(row.voiceLabel, row.speedLabel, row.pitchLabel),
                pauseSeconds(row.pauseLabel)};
    }
    request.musicPath = inputs.musicPath;
    return request;
}

PreviewRequest previewRequestOf(const JobInputs &inputs) {
    PreviewRequest request;
    request.text = inputs.text;
    request.voice = tts::resolveVoice(inputs.voiceLabel, inputs.speedLabel, inputs.pitchLabel);
    return request;
}

} // namespace talvorin::jobs
