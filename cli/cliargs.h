#pragma once

#include "jobs/jobinputs.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace talvorin::cli {

// A command line the program cannot run: the message (Chinese) names the bad
// option or value.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

struct SaveOptions {
    QString voiceLabel = QStringLiteral("静静-女声");
    QString speedLabel = QStringLiteral("正常-2级");
    QString pitchLabel = QStringLiteral("正常");
    QString music;
    // dB under the voice (--music-below-voice, or --music-volume converted).
    std::optional<double> musicBelowVoice;
    QString outDir = QStringLiteral(".");
    // A table of segments saved in segment mode, besides any text files.
    QString segmentsCsv;
    // A project (.talvorin) saved as the window would save it, besides the rest.
    QString project;
    int jobs = 1;
    bool force = false;
    // Neither read nor fill the speech cache.
    bool noCache = false;
    // The pronunciation dictionary read instead of the one beside the
    // settings file; with noDictionary none is read.
    QString dictionary;
    bool noDictionary = false;
    QStringList files;
};

struct MergeOptions {
    // The footage, or (with no video) the background.
    QString video;
    jobs::BackgroundChoice background;
    QString speech;
    QString subtitles; // the ASS beside the speech when empty
    QString out;
    bool force = false;
};

// One frame of the video a merge would make, as a PNG.
struct FrameOptions {
    QString video;
    jobs::BackgroundChoice background;
    QString subtitles;
    // Seconds into the video; none for the middle of the longest cue.
    std::optional<double> at;
    QString out;
    bool force = false;
};

enum class Command { Save, Merge, Frame, Voices, Help, Version };

struct CliCommand {
    Command command = Command::Help;
    bool quiet = false;
    SaveOptions save;
    MergeOptions merge;
    FrameOptions frame;
};

// Reads the arguments after the program's name; throws UsageError. Every
// path but the text files (read here, named in reports as given) is made
// absolute against the current folder.
CliCommand parseCommandLine(const QStringList &args);
// Notices for options given that do nothing for this command (a pitch for a
// voice with one pitch).
QStringList ineffectiveOptions(const CliCommand &cli);
// The --help text.
QString usageText();

} // namespace talvorin::cli
