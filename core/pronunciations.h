#pragma once

#include <QList>
#include <QString>
#include <vector>

namespace talvorin::core {

// One entry of the user's dictionary: how a written form is to be read.
struct Pronunciation {
    QString written;
    QString spoken;
    bool operator==(const Pronunciation &other) const {
        return written == other.written && spoken == other.spoken;
    }
};

// Where one written form was replaced: [writtenFrom, writtenEnd) of the
// written text became [spokenFrom, spokenEnd) of the text as sent.
struct Replacement {
    int writtenFrom = 0;
    int writtenEnd = 0;
    int spokenFrom = 0;
    int spokenEnd = 0;
};

// A text as it is sent to a service, and how its positions lead back to the
// text as written (UTF-16 positions on both sides).
class SpokenForm {
public:
    SpokenForm(QString spoken, QList<Replacement> replacements);
    const QString &text() const { return spoken_; }
    // The written position a position of the sent text comes from; one inside
    // a replacement belongs to it whole and leads to the end of its written form.
    int writtenAt(int spokenPosition) const;
    // Spoken characters (letters and digits) of the sent text that come before
    // the written position: a replaced form's are spread evenly over its
    // written characters, so "AI" read as 人工智能 weighs four.
    double spokenBefore(int writtenPosition) const;

private:
    QString spoken_;
    QList<Replacement> replacements_;
    // Spoken characters of the sent text before each of its positions.
    std::vector<int> spokenCount_;
};

// The user's dictionary, applied to what is sent and never to what is shown.
class Pronunciations {
public:
    Pronunciations() = default;
    // A later entry for the same written form replaces an earlier one.
    explicit Pronunciations(const QList<Pronunciation> &entries);
    const QList<Pronunciation> &entries() const { return entries_; }
    bool isEmpty() const { return entries_.isEmpty(); }
    // The text with every written form replaced by its spoken form: longest
    // match first, left to right, never inside a replacement. A form that
    // begins or ends with a Latin letter or digit matches only as a whole
    // word, so AI is not found in MAIL.
    SpokenForm spokenForm(const QString &written) const;

private:
    QList<Pronunciation> entries_;
    int longest_ = 0;
};

// What a dictionary file held: its entries and the numbers (from 1) of the
// lines that were skipped as malformed.
struct PronunciationFile {
    QList<Pronunciation> entries;
    QList<int> malformedLines;
};

// Parses the dictionary's text: one written=spoken a line; blank lines and
// lines starting with # are ignored; a line without "=", with nothing on one
// side of it, or with a control character (hasControlCharacter) is malformed.
PronunciationFile parsePronunciations(const QString &content);
// Reads a UTF-8 dictionary file; a missing file is an empty dictionary, a file
// that is there but cannot be read gives nothing (false).
bool readPronunciations(const QString &path, PronunciationFile *read);
// Writes the entries as the file's lines (UTF-8), in one step; false when it
// cannot.
bool writePronunciations(const QString &path, const QList<Pronunciation> &entries);

} // namespace talvorin::core
