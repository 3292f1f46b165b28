#include "jobs/cuttext.h"

#include <string>
#include <vector>

namespace talvorin::jobs {

QStringList cutAtLineBreaks(const QString &text, int limit) {
    const std::u32string s = text.toStdU32String();
    std::vector<size_t> bounds{0};
    int counter = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (++counter >= limit && s[i] == U'\n') {
            bounds.push_back(i);
            counter = 0;
        }
    }
    bounds.push_back(s.size());
    QStringList chunks;
    for (size_t j = 0; j + 1 < bounds.size(); ++j) {
        const size_t left = bounds[j];
        const size_t right = bounds[j + 1];
        chunks << QString::fromStdU32String(s.substr(left, right - left + 1));
    }
    return chunks;
}

QStringList cuttext(const QString &text) {
    return cutAtLineBreaks(text, 300);
}
QStringList cuttext2(const QString &text) {
    return cutAtLineBreaks(text, 50);
}

QList<int> chunkStarts(const QStringList &chunks) {
    QList<int> starts;
    int start = 0;
    for (const QString &chunk : chunks) {
        starts << start;
        start += chunk.size() - 1;
    }
    return starts;
}

} // namespace talvorin::jobs
