/*
 * Writes progress bars and lines to standard error. Each public method takes the mutex, updates
 * the percentages and stage texts kept per file name, and then prints through printLine() or
 * drawBars(), which must not lock again since the mutex is not recursive.
 */
#include "cli/report.h"

#include <cstdio>

namespace talvorin::cli {

namespace {
const int kBarWidth = 20;

void write(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
} // namespace

void Reporter::progress(const QString &name, int percent) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto known = active_.constFind(name);
    // An unchanged percentage is dropped, so a log without a terminal does not fill with repeated
    // lines.
    if (quiet_ || (known != active_.constEnd() && *known == percent))
        return;
    active_[name] = percent;
    if (terminal_)
        drawBars();
    else
        write(QString("%1: %2%\n").arg(name).arg(percent));
}

void Reporter::stage(const QString &name, const QString &text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept even when nothing is drawn, so the bar has its text once progress() first shows it.
    stages_[name] = text;
    if (terminal_ && !quiet_ && active_.contains(name))
        drawBars();
}

void Reporter::done(const QString &name, const QString &result) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Removed before printing, because printLine() redraws the bars and would show the finished
    // file again.
    active_.remove(name);
    stages_.remove(name);
    if (!quiet_)
        printLine(name + " -> " + result);
}

void Reporter::failed(const QString &name, const QString &message) {
    std::lock_guard<std::mutex> lock(mutex_);
    active_.remove(name);
    stages_.remove(name);
    printLine(name + ": " + message);
}

void Reporter::note(const QString &line) {
    std::lock_guard<std::mutex> lock(mutex_);
    printLine(line);
}

void Reporter::aside(const QString &name, const QString &text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!quiet_)
        printLine(name + ": " + text);
}

void Reporter::printLine(const QString &line) {
    // Goes back to the line's start and erases the bars, so the new line takes their place.
    if (terminal_)
        write("\r\x1b[K");
    write(line + "\n");
    if (terminal_ && !quiet_)
        drawBars();
}

void Reporter::drawBars() {
    QStringList bars;
    for (auto it = active_.constBegin(); it != active_.constEnd(); ++it) {
        // Percentages are expected within 0 to 100: 45 gives 45 * 20 / 100 = 9 marks and 11
        // dashes.
        const int filled = it.value() * kBarWidth / 100;
        bars << QString("%1 [%2%3] %4% %5")
                    .arg(it.key(), QString(filled, '#'), QString(kBarWidth - filled, '-'))
                    .arg(it.value(), 3)
                    .arg(stages_.value(it.key()));
    }
    write("\r\x1b[K" + bars.join("  "));
}

} // namespace talvorin::cli
