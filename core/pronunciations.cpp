/*
 * Replaces written forms by their spoken forms in a text and keeps the positions that lead from
 * one text to the other. Pronunciations::spokenForm scans the written text once and records a
 * Replacement for each match. SpokenForm maps a position by finding the last replacement starting
 * at or before it, which needs the replacements in rising order on both sides, as the scan appends
 * them. The remaining functions turn entries into the lines of a dictionary file and back.
 */
#include "core/pronunciations.h"

#include "core/controlchars.h"
#include "core/textrules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>

namespace talvorin::core {

namespace {

// Latin letters and digits run together into words; CJK characters do not.
bool isWordCharacter(QChar c) {
    // The limit keeps out CJK characters, which Qt also counts as letters; accented Latin, Greek
    // and Cyrillic letters lie below it and do form words.
    return c.isLetterOrNumber() && c.unicode() < 0x2E80;
}

// Whether the written form stands at `at` as a whole word where it has to.
bool matchesAt(const QString &text, int at, const QString &written) {
    if (text.midRef(at, written.size()) != written)
        return false;
    const int end = at + written.size();
    // A side is checked only when the form itself has a word character there: AI matches in 用AI写
    // but not in MAIL, where an M stands before it.
    if (isWordCharacter(written.front()) && at > 0 && isWordCharacter(text[at - 1]))
        return false;
    if (isWordCharacter(written.back()) && end < text.size() && isWordCharacter(text[end]))
        return false;
    return true;
}

} // namespace

// spokenCount_ has one element more than the text has units, so the end position has a count too.
// Its size comes from spoken_, which must stay declared before it.
SpokenForm::SpokenForm(QString spoken, QList<Replacement> replacements)
    : spoken_(std::move(spoken)), replacements_(std::move(replacements)),
      spokenCount_(spoken_.size() + 1, 0) {
    const QString &text = spoken_;
    for (int i = 0; i < text.size(); ++i) {
        // A character beyond the BMP counts at its first UTF-16 unit.
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const uint c = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        const bool counts = !text[i].isLowSurrogate() && isSpokenCharacter(c);
        spokenCount_[i + 1] = spokenCount_[i] + (counts ? 1 : 0);
    }
}

// With 用AI写 sent as 用人工智能写, the replacement covers 1 to 3 written and 1 to 5 spoken: position 1
// gives 1, position 3 gives 3, and position 6 gives 6 - 5 + 3 = 4.
int SpokenForm::writtenAt(int spokenPosition) const {
    // The last replacement starting at or before the position.
    const auto after = std::upper_bound(
        replacements_.begin(), replacements_.end(), spokenPosition,
        [](int position, const Replacement &r) { return position < r.spokenFrom; });
    if (after == replacements_.begin())
        return spokenPosition;
    const Replacement &r = *(after - 1);
    if (spokenPosition == r.spokenFrom)
        return r.writtenFrom;
    if (spokenPosition < r.spokenEnd)
        return r.writtenEnd;
    return spokenPosition - r.spokenEnd + r.writtenEnd;
}

double SpokenForm::spokenBefore(int writtenPosition) const {
    const auto after = std::upper_bound(
        replacements_.begin(), replacements_.end(), writtenPosition,
        [](int position, const Replacement &r) { return position < r.writtenFrom; });
    if (after == replacements_.begin())
        return spokenCount_[std::clamp(writtenPosition, 0, int(spoken_.size()))];
    const Replacement &r = *(after - 1);
    // The position lies inside the written form here, so the divisor cannot be zero. In 用AI写 read
    // as 用人工智能写, position 2 gives 1 + 0.5 * 4 = 3.
    if (writtenPosition < r.writtenEnd) {
        const double share =
            double(writtenPosition - r.writtenFrom) / (r.writtenEnd - r.writtenFrom);
        return spokenCount_[r.spokenFrom] +
               share * (spokenCount_[r.spokenEnd] - spokenCount_[r.spokenFrom]);
    }
    const int spoken = writtenPosition - r.writtenEnd + r.spokenEnd;
    return spokenCount_[std::clamp(spoken, 0, int(spoken_.size()))];
}

Pronunciations::Pronunciations(const QList<Pronunciation> &entries) : entries_(entries) {
    for (const Pronunciation &entry : entries_)
        longest_ = std::max(longest_, int(entry.written.size()));
}

SpokenForm Pronunciations::spokenForm(const QString &written) const {
    if (entries_.isEmpty())
        return SpokenForm(written, {});
    // The spoken form of each written form (the last entry for it wins),
    // longest first under the character it starts with.
    QHash<QString, QString> spokenOf;
    for (const Pronunciation &entry : entries_)
        spokenOf.insert(entry.written, entry.spoken);
    QHash<QChar, QStringList> startingWith;
    // front() needs a character, so no entry may have an empty written form; parsePronunciations
    // rejects such lines.
    for (auto it = spokenOf.cbegin(); it != spokenOf.cend(); ++it)
        startingWith[it.key().front()] << it.key();
    // Longest first lets the scan stop at its first match. Forms of equal length differ, so at
    // most one of them fits at a given place.
    for (QStringList &forms : startingWith)
        std::sort(forms.begin(), forms.end(),
                  [](const QString &a, const QString &b) { return a.size() > b.size(); });

    QString spoken;
    spoken.reserve(written.size());
    QList<Replacement> replacements;
    int i = 0;
    while (i < written.size()) {
        const auto candidates = startingWith.constFind(written[i]);
        const QString *match = nullptr;
        if (candidates != startingWith.cend()) {
            for (const QString &form : *candidates) {
                if (matchesAt(written, i, form)) {
                    match = &form;
                    break;
                }
            }
        }
        if (!match) {
            spoken += written[i++];
            continue;
        }
        const QString &replacement = spokenOf[*match];
        replacements << Replacement{i, i + int(match->size()), int(spoken.size()),
                                    int(spoken.size() + replacement.size())};
        spoken += replacement;
        i += match->size();
    }
    return SpokenForm(spoken, replacements);
}

PronunciationFile parsePronunciations(const QString &content) {
    PronunciationFile parsed;
    const QStringList lines = content.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const int equals = line.indexOf('=');
        const QString written = line.left(equals).trimmed();
        // Without a = the position is -1 and left() returns the whole line, so the test below has
        // to look at equals itself. Only the first = splits: a=b=c reads a as b=c.
        const QString spoken = line.mid(equals + 1).trimmed();
        // A control character would be sent to the service as it stands.
        if (equals < 0 || written.isEmpty() || spoken.isEmpty() || hasControlCharacter(line)) {
            parsed.malformedLines << n + 1;
            continue;
        }
        parsed.entries << Pronunciation{written, spoken};
    }
    return parsed;
}

bool readPronunciations(const QString &path, PronunciationFile *read) {
    QFile file(path);
    // Checked before opening, so a missing file succeeds with no entries, while one that cannot be
    // opened returns false and leaves the caller's result untouched.
    if (!file.exists()) {
        *read = {};
        return true;
    }
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Every byte, a NUL included: the lines after one are read too.
    const QByteArray bytes = file.readAll();
    *read = parsePronunciations(QString::fromUtf8(bytes.constData(), bytes.size()));
    return true;
}

bool writePronunciations(const QString &path, const QList<Pronunciation> &entries) {
    QString content = QStringLiteral("# 读音修正：每行一条，写法=读法\n");
    for (const Pronunciation &entry : entries)
        content += entry.written + "=" + entry.spoken + "\n";
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    const QByteArray bytes = content.toUtf8();
    // The old file is replaced only by commit(), which is not reached when opening or writing
    // fails.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace talvorin::core
