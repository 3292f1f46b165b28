/*
 * Filters text one UTF-16 unit at a time, with one rule for a save's single text and its rows.
 */
#include "jobs/speechrequest.h"

namespace talvorin::jobs {

namespace {
bool isUnwantedControl(QChar c) {
    // Carriage returns go too: "a\r\nb" becomes "a\nb".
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

SaveRequest readableRequest(SaveRequest request) {
    request.text = withoutControlCharacters(request.text);
    // Cleaned whatever segments says; a row left empty keeps its place.
    for (SpeechRow &row : request.rows)
        row.text = withoutControlCharacters(row.text);
    return request;
}

} // namespace talvorin::jobs
