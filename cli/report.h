#pragma once

#include <QMap>
#include <QString>
#include <mutex>

namespace talvorin::cli {

// What the command line tells on standard error: a live bar per file on a
// terminal, plain lines otherwise; only failures when quiet. Safe to call
// from several threads.
class Reporter {
public:
    Reporter(bool quiet, bool terminal) : quiet_(quiet), terminal_(terminal) {}

    void progress(const QString &name, int percent);
    // What the file's job is doing now; shown beside its bar on a terminal.
    void stage(const QString &name, const QString &text);
    void done(const QString &name, const QString &result);
    void failed(const QString &name, const QString &message);
    // A line about the run itself (settings problems).
    void note(const QString &line);
    // A line about a file's job on its way (a busy service); not when quiet.
    void aside(const QString &name, const QString &text);

private:
    // Prints a finished line above the bars; the caller holds mutex_.
    void printLine(const QString &line);
    void drawBars();

    const bool quiet_;
    const bool terminal_;
    std::mutex mutex_;
    QMap<QString, int> active_;
    QMap<QString, QString> stages_;
};

} // namespace talvorin::cli
