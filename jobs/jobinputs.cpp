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
    else
        request.rows = speechRowsOf(inputs.segmentRows);
    request.musicPath = inputs.musicPath;
    return request;
}

QList<SpeechRow> speechRowsOf(const QList<SegmentRow> &rows) {
    QList<SpeechRow> spoken;
    for (const SegmentRow &row : rows)
        spoken << SpeechRow{row.text,
                            tts::resolveVoice(row.voiceLabel, row.speedLabel, row.pitchLabel),
                            pauseSeconds(row.pauseLabel)};
    return spoken;
}

PreviewRequest previewRequestOf(const JobInputs &inputs) {
    PreviewRequest request;
    request.text = inputs.text;
    request.voice = tts::resolveVoice(inputs.voiceLabel, inputs.speedLabel, inputs.pitchLabel);
    return request;
}

} // namespace talvorin::jobs
