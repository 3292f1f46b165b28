#include "jobinputs.h"

namespace {
bool isUnwantedControl(QChar c) {
    return c.category() == QChar::Other_Control && c != '\n' && c != '\t';
}
} // namespace

QString withoutControlCharacters(const QString &text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (!isUnwantedControl(c))
            kept += c;
    }
    return kept;
}

JobInputs readableInputs(JobInputs inputs) {
    inputs.text = withoutControlCharacters(inputs.text);
    for (SegmentRow &row : inputs.segmentRows)
        row.text = withoutControlCharacters(row.text);
    return inputs;
}
