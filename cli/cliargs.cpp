#include "cliargs.h"

#include "voicecatalog.h"

#include <QHash>

namespace {

// Takes the value of an option at args[i], moving i past it.
QString valueOf(const QStringList &args, int &i) {
    if (i + 1 >= args.size())
        throw UsageError(args[i].toStdString() + " needs a value");
    return args[++i];
}

QString label(const QString &option, const QString &given, const QStringList &labels) {
    if (const std::optional<QString> found = matchLabel(given, labels))
        return *found;
    throw UsageError(
        ("unknown " + option + " \"" + given + "\" (one of: " + labels.join(", ") + ")")
            .toStdString());
}

int number(const QString &option, const QString &given, int low, int high) {
    bool ok = false;
    const int value = given.toInt(&ok);
    if (!ok || value < low || value > high)
        throw UsageError((option + " takes a whole number from " + QString::number(low) + " to " +
                          QString::number(high))
                             .toStdString());
    return value;
}

SaveOptions parseSave(const QStringList &args, bool &quiet) {
    SaveOptions save;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == "--voice")
            save.voiceLabel = label("voice", valueOf(args, i), voiceLabels());
        else if (a == "--speed")
            save.speedLabel = label("speed", valueOf(args, i), speedLabels());
        else if (a == "--pitch")
            save.pitchLabel = label("pitch", valueOf(args, i), pitchLabels());
        else if (a == "--music")
            save.music = valueOf(args, i);
        else if (a == "--music-volume")
            save.musicVolume = number(a, valueOf(args, i), 0, 100);
        else if (a == "--out")
            save.outDir = valueOf(args, i);
        else if (a == "--segments")
            save.segmentsCsv = valueOf(args, i);
        else if (a == "--jobs")
            save.jobs = number(a, valueOf(args, i), 1, 16);
        else if (a == "--force")
            save.force = true;
        else if (a == "--quiet")
            quiet = true;
        else if (a.startsWith("--") || (a.startsWith('-') && a != "-"))
            throw UsageError("unknown option " + a.toStdString());
        else
            save.files << a;
    }
    if (save.files.isEmpty() && save.segmentsCsv.isEmpty())
        throw UsageError("save needs a text file (or - for standard input) or --segments");
    return save;
}

MergeOptions parseMerge(const QStringList &args, bool &quiet) {
    MergeOptions merge;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == "--video")
            merge.video = valueOf(args, i);
        else if (a == "--speech")
            merge.speech = valueOf(args, i);
        else if (a == "--subtitles")
            merge.subtitles = valueOf(args, i);
        else if (a == "--out")
            merge.out = valueOf(args, i);
        else if (a == "--force")
            merge.force = true;
        else if (a == "--quiet")
            quiet = true;
        else
            throw UsageError("unknown argument to merge: " + a.toStdString());
    }
    if (merge.video.isEmpty() || merge.speech.isEmpty() || merge.out.isEmpty())
        throw UsageError("merge needs --video, --speech and --out");
    return merge;
}

} // namespace

std::optional<QString> matchLabel(const QString &given, const QStringList &labels) {
    QStringList found;
    for (const QString &l : labels) {
        if (l == given)
            return l;
        if (l.section('-', 0, 0) == given)
            found << l;
    }
    return found.size() == 1 ? std::optional<QString>(found.first()) : std::nullopt;
}

CliCommand parseCommandLine(const QStringList &args) {
    CliCommand cli;
    if (args.isEmpty())
        throw UsageError("no command given");
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    if (command == "--help" || command == "-h" || command == "help" || rest.contains("--help")) {
        cli.command = Command::Help;
    } else if (command == "save") {
        cli.command = Command::Save;
        cli.save = parseSave(rest, cli.quiet);
    } else if (command == "merge") {
        cli.command = Command::Merge;
        cli.merge = parseMerge(rest, cli.quiet);
    } else if (command == "voices") {
        if (!rest.isEmpty())
            throw UsageError("voices takes no arguments");
        cli.command = Command::Voices;
    } else {
        throw UsageError("unknown command " + command.toStdString());
    }
    return cli;
}

QString usageText() {
    return QStringLiteral(
        "Usage:\n"
        "  talvorin-cli save [options] FILE...      speech, ASS and SRT for each text file\n"
        "  talvorin-cli merge --video IN.mp4 --speech X.mp3 [--subtitles X.ass] --out OUT.mp4\n"
        "  talvorin-cli voices                      the voices, speeds and pitches\n"
        "\n"
        "save writes OUT/<stem>.mp3, .ass and .srt for each FILE (UTF-8, UTF-16 with its mark\n"
        "or GBK; - reads standard input and is saved as stdin.mp3), as the window saves.\n"
        "  --voice NAME        a voice as `talvorin-cli voices` lists it; the name before the\n"
        "                      dash is enough: 静静 (default), 冬冬, 薰薰, 萱萱, 磊磊, 轩轩, 萌萌\n"
        "  --speed NAME        正常 (default), 快速 or 慢速, or the whole label (正常-2级)\n"
        "  --pitch NAME        正常 (default), 低 or 高 (JD voices have one pitch)\n"
        "  --music FILE        background music laid under the speech\n"
        "  --music-volume N    its level, 0-100 % (default: music_volume of the settings)\n"
        "  --out DIR           where the results go (default: the current folder)\n"
        "  --segments FILE.csv segment mode: a header line, then one row per segment:\n"
        "                      text,voice,speed,pitch,pause (pause in seconds, 0-3; empty\n"
        "                      voice, speed or pitch take the options above)\n"
        "  --jobs N            save N files at a time (default 1)\n"
        "  --force             overwrite existing results (otherwise a file whose results\n"
        "                      exist fails before any request is made)\n"
        "  --quiet             print failures only\n"
        "\n"
        "merge burns the subtitles (default: the .ass beside the speech) into the video and\n"
        "gives it the speech as its only sound; --force overwrites OUT.\n"
        "\n"
        "Settings come from $TALVORIN_CONFIG or ~/.config/talvorin/talvorin.ini and the\n"
        "TALVORIN_* variables, as for the window.\n"
        "Exit status: 0 all made, 1 a file failed, 2 usage error, 130 stopped by Ctrl+C.\n");
}
