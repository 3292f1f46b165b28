/*
 * Edits an existing settings file line by line instead of generating it anew. writeSettings drops
 * the changes that only repeat the environment, splits the file into lines that carry their own
 * ends, then rewrites, removes or inserts lines for one change after another, each working on the
 * list the previous one left. Joining text and end again reproduces untouched lines byte for byte.
 * The disk is written only once the whole new content is built.
 */
#include "config/settingswriter.h"

#include "core/controlchars.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace talvorin::config {

namespace {

// One line of the file with its own line end (none for a last line without one).
struct Line {
    QByteArray text;
    QByteArray end;
};

QList<Line> linesOf(const QByteArray &bytes) {
    QList<Line> lines;
    int from = 0;
    while (from < bytes.size()) {
        const int newline = bytes.indexOf('\n', from);
        const int stop = newline < 0 ? bytes.size() : newline;
        Line line{bytes.mid(from, stop - from), newline < 0 ? QByteArray() : QByteArray("\n")};
        // "a=1\r\nb=2" gives "a=1" with end "\r\n" and "b=2" with no end.
        if (line.text.endsWith('\r')) {
            line.text.chop(1);
            line.end.prepend('\r');
        }
        lines << line;
        from = stop + 1;
    }
    return lines;
}

// The key a line sets in the reader's general part, or nothing for a
// comment, a blank line or a section header.
QByteArray keyOf(const QByteArray &text) {
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#') ||
        trimmed.startsWith('['))
        return QByteArray();
    const int equals = trimmed.indexOf('=');
    // A line without "=" or with nothing before it, such as "=5", sets no key.
    return equals <= 0 ? QByteArray() : trimmed.left(equals).trimmed();
}

// Keys before any section, and those of [General], are the general part.
bool isSectionHeader(const QByteArray &text, bool *general) {
    const QByteArray trimmed = text.trimmed();
    if (!trimmed.startsWith('[') || !trimmed.contains(']'))
        return false;
    // For "[General]" the "]" is at 8, so 7 characters from index 1 give "General"; case does not
    // matter.
    const QByteArray name = trimmed.mid(1, trimmed.indexOf(']') - 1);
    *general = name.toLower() == "general";
    return true;
}

bool givenByEnvironment(const SettingChange &change) {
    const QByteArray name = settingEnvironmentName(change.key);
    // Removals never count as given, and a value that differs from the environment's is still
    // written.
    return change.value && qEnvironmentVariableIsSet(name.constData()) &&
           qEnvironmentVariable(name.constData()).trimmed() == change.value->trimmed();
}

} // namespace

QByteArray settingEnvironmentName(const QString &key) {
    return "TALVORIN_" + key.toUpper().toUtf8();
}

QString settingText(const QString &value) {
    const bool plain = value == value.trimmed() &&
                       std::none_of(value.begin(), value.end(),
                                    [](QChar c) { return QStringLiteral(";,=\"\\").contains(c); });
    if (plain)
        return value;
    QString escaped = value;
    // Backslashes go first, or those added before quotes would be doubled: a"b must become a\"b.
    escaped.replace('\\', QStringLiteral("\\\\")).replace('"', QStringLiteral("\\\""));
    return '"' + escaped + '"';
}

bool writeSettings(const QString &path, const QList<SettingChange> &changes) {
    QList<SettingChange> wanted;
    for (const SettingChange &change : changes) {
        // One refused value stops the whole list before the file is even read.
        if (change.value && core::hasControlCharacter(*change.value))
            return false;
        if (!givenByEnvironment(change))
            wanted << change;
    }
    if (wanted.isEmpty())
        return true;
    QFile current(path);
    if (!current.open(QIODevice::ReadOnly))
        return false;
    QList<Line> lines = linesOf(current.readAll());
    current.close();
    const QByteArray lineEnd =
        std::any_of(lines.begin(), lines.end(), [](const Line &l) { return l.end == "\r\n"; })
            ? QByteArray("\r\n")
            : QByteArray("\n");

    for (const SettingChange &change : wanted) {
        const QByteArray key = change.key.toUtf8();
        const QByteArray value = settingText(change.value.value_or(QString())).toUtf8();
        bool general = true;
        bool found = false;
        // Where a missing key goes: after the general part's last key, else
        // after its header, else at the top.
        int insertAt = 0;
        bool afterKey = false;
        for (int i = 0; i < lines.size(); ++i) {
            bool headerGeneral = false;
            if (isSectionHeader(lines[i].text, &headerGeneral)) {
                general = headerGeneral;
                // Once a general key has been seen, a later [General] header no longer moves the
                // insertion point.
                if (general && !afterKey)
                    insertAt = i + 1;
                continue;
            }
            // A key of the same name in another section is left alone.
            const QByteArray lineKey = general ? keyOf(lines[i].text) : QByteArray();
            if (!lineKey.isEmpty()) {
                insertAt = i + 1;
                afterKey = true;
            }
            if (lineKey != key)
                continue;
            found = true;
            if (!change.value) {
                // Stepping back lets the loop look at the line that slid into this index; the scan
                // goes on, so duplicates of the key go too.
                lines.removeAt(i--);
                continue;
            }
            // The user's own spacing around "=" stays.
            const QByteArray &text = lines[i].text;
            int valueFrom = text.indexOf('=') + 1;
            while (valueFrom < text.size() && (text[valueFrom] == ' ' || text[valueFrom] == '\t'))
                ++valueFrom;
            // With "music = 3" and the value 5, valueFrom is 8, so "music = " is kept and the line
            // becomes "music = 5".
            lines[i].text = text.left(valueFrom) + value;
        }
        if (found || !change.value)
            continue;
        // Without an end here, "a=1" and a new "b=2" would run together as "a=1b=2".
        if (insertAt > 0 && lines[insertAt - 1].end.isEmpty())
            lines[insertAt - 1].end = lineEnd;
        lines.insert(insertAt, Line{key + "=" + value, lineEnd});
    }

    QByteArray bytes;
    for (const Line &line : lines)
        bytes += line.text + line.end;
    QSaveFile file(path);
    // After a short write commit is not reached, and QSaveFile leaves the old file in place.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace talvorin::config
