/*
 * Turns the arguments into one CliCommand, or throws a UsageError at the first thing it cannot
 * accept. parseCommandLine picks the command and hands the rest to that command's parser, which
 * walks the list with an index that the value-reading helpers also move. A single value is checked
 * as it is read; checks between options wait until the whole list is read, so the order of options
 * does not matter to them. No path is tested for existence here.
 */
#include "cli/cliargs.h"

#include "media/musicbed.h"
#include "media/styledass.h"
#include "tts/voicecatalog.h"

#include <QFileInfo>
#include <utility>

namespace talvorin::cli {

namespace {

// Takes the value of an option at args[i], moving i past it.
QString valueOf(const QStringList &args, int &i) {
    // Checked before i moves, so the message names the option that lacks its value.
    if (i + 1 >= args.size())
        throw UsageError(args[i] + " 需要一个值");
    // Whatever follows is the value, even if it begins with a dash. i is left on it, and the
    // caller's own ++i then goes to the next option.
    return args[++i];
}

QString label(const QString &option, const QString &given, const QStringList &labels) {
    if (const std::optional<QString> found = tts::matchLabel(given, labels))
        return *found;
    // The choices are listed by the part before the first dash: 静静-女声 is shown as 静静.
    QStringList names;
    for (const QString &l : labels)
        names << l.section('-', 0, 0);
    throw UsageError(option + " 不认识“" + given + "”（可选：" + names.join("、") + "）");
}

int number(const QString &option, const QString &given, int low, int high) {
    bool ok = false;
    const int value = given.toInt(&ok);
    // ok is needed beside the range: text such as 12.5 or abc converts to 0, which a range
    // starting at 0 would let through.
    if (!ok || value < low || value > high)
        throw UsageError(QString("%1 应为 %2 到 %3 之间的整数").arg(option).arg(low).arg(high));
    return value;
}

// A path the program hands on as it was meant from the user's folder: the
// jobs run ffmpeg in folders of their own, where a relative name means
// something else.
QString absolute(const QString &path) {
    // An empty value stays empty, so the checks for missing options still catch it.
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

// An option given twice keeps its last value, while each plain argument adds a file.
SaveOptions parseSave(const QStringList &args, bool &quiet) {
    SaveOptions save;
    for (int i = 0; i < args.size(); ++i) {
        // Refers to the element, not to the moving index: a still names the option after valueOf
        // has moved i, whichever argument of a call is evaluated first.
        const QString &a = args[i];
        // --music-volume and --music-below-voice fill the same field, so the later one counts. The
        // test for unknown options has to stay behind the known ones; it refuses -x but lets a
        // lone - through to the files, where it means standard input.
        if (a == "--voice")
            save.voiceLabel = label(a, valueOf(args, i), tts::voiceLabels());
        else if (a == "--speed")
            save.speedLabel = label(a, valueOf(args, i), tts::speedLabels());
        else if (a == "--pitch")
            save.pitchLabel = label(a, valueOf(args, i), tts::pitchLabels());
        else if (a == "--music")
            save.music = absolute(valueOf(args, i));
        else if (a == "--music-volume")
            save.musicBelowVoice = media::belowVoiceForPercent(number(a, valueOf(args, i), 0, 100));
        else if (a == "--music-below-voice")
            save.musicBelowVoice = number(a, valueOf(args, i), 0, 40);
        else if (a == "--out")
            save.outDir = absolute(valueOf(args, i));
        else if (a == "--segments")
            save.segmentsCsv = absolute(valueOf(args, i));
        else if (a == "--project")
            save.project = absolute(valueOf(args, i));
        else if (a == "--jobs")
            save.jobs = number(a, valueOf(args, i), 1, 16);
        else if (a == "--force")
            save.force = true;
        else if (a == "--no-cache")
            save.noCache = true;
        else if (a == "--dictionary")
            save.dictionary = absolute(valueOf(args, i));
        else if (a == "--no-dictionary")
            save.noDictionary = true;
        else if (a == "--quiet")
            quiet = true;
        else if (a.startsWith("--") || (a.startsWith('-') && a != "-"))
            throw UsageError("save 没有选项 " + a);
        else
            save.files << a;
    }
    if (save.files.isEmpty() && save.segmentsCsv.isEmpty() && save.project.isEmpty())
        throw UsageError("save 需要文本文件（- 表示标准输入）、--segments 或 --project");
    if (save.noDictionary && !save.dictionary.isEmpty())
        throw UsageError("--dictionary 和 --no-dictionary 不能同时使用");
    return save;
}

// "WxH" with even sides from 16 to 4096 (the video encoder halves them).
QSize frameSize(const QString &given) {
    // An upper-case X and the multiplication sign both become x, so 1080X1920 and 1080×1920 split
    // into the same two sides.
    const QStringList sides = given.toLower().replace(QChar(0xD7), 'x').split('x');
    bool okW = false;
    bool okH = false;
    const QSize size =
        sides.size() == 2 ? QSize(sides[0].toInt(&okW), sides[1].toInt(&okH)) : QSize();
    const auto fits = [](int side) { return side >= 16 && side <= 4096 && side % 2 == 0; };
    if (!okW || !okH || !fits(size.width()) || !fits(size.height()))
        throw UsageError("--size 应为 宽x高，如 1080x1920（16 到 4096 之间的偶数）");
    return size;
}

// --background and --size, shared by merge and frame; false for any other option.
bool backgroundOption(const QStringList &args, int &i, jobs::BackgroundChoice &background) {
    const QString &a = args[i];
    if (a == "--size") {
        background.size = frameSize(valueOf(args, i));
        // True tells the caller that the option and its value are used up, with i on the value.
        return true;
    }
    if (a != "--background")
        return false;
    const QString given = valueOf(args, i);
    // A leading # marks a colour, so a picture whose name begins with # has to be given with a
    // folder before it, as in ./#1.png.
    if (given.startsWith('#')) {
        if (!media::parseRgb(given))
            throw UsageError("--background 的颜色应为 #RRGGBB，如 #1E3A5F");
        background.colour = given;
    } else {
        background.picture = absolute(given);
    }
    return true;
}

// Exactly one of a video and a background; --size only with a background.
void oneSource(const QString &command, const QString &video,
               const jobs::BackgroundChoice &background, const QStringList &args) {
    // Equal sides mean both or neither: with no video and no background it is true == true, with
    // both it is false == false. One of the two alone gives unequal sides and passes.
    if (video.isEmpty() == !background.chosen())
        throw UsageError(command + " 需要 --video 或 --background（二选一）");
    // Looked for in the arguments themselves, so the option is refused whatever size it named.
    if (!background.chosen() && args.contains("--size"))
        throw UsageError("--size 只用于 --background");
}

// Options a command cannot do without: (option, value given).
void requireOptions(const QString &command, const QList<QPair<QString, QString>> &options) {
    // The first empty one in the list is reported, and a value given as an empty string counts as
    // missing.
    for (const auto &[option, value] : options) {
        if (value.isEmpty())
            throw UsageError(command + " 需要 " + option);
    }
}

MergeOptions parseMerge(const QStringList &args, bool &quiet) {
    MergeOptions merge;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // When this returns false, i has not moved, so a can still be tested against merge's own
        // options below.
        if (backgroundOption(args, i, merge.background))
            continue;
        if (a == "--video")
            merge.video = absolute(valueOf(args, i));
        else if (a == "--speech")
            merge.speech = absolute(valueOf(args, i));
        else if (a == "--subtitles")
            merge.subtitles = absolute(valueOf(args, i));
        else if (a == "--out")
            merge.out = absolute(valueOf(args, i));
        else if (a == "--force")
            merge.force = true;
        else if (a == "--quiet")
            quiet = true;
        else
            throw UsageError("merge 没有选项 " + a);
    }
    oneSource("merge", merge.video, merge.background, args);
    requireOptions("merge", {{"--speech", merge.speech}, {"--out", merge.out}});
    return merge;
}

// Works as parseMerge does, but requires the subtitles. frame.at stays unset unless --at is given,
// which keeps --at 0 distinct from no --at.
FrameOptions parseFrame(const QStringList &args, bool &quiet) {
    FrameOptions frame;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (backgroundOption(args, i, frame.background))
            continue;
        if (a == "--video") {
            frame.video = absolute(valueOf(args, i));
        } else if (a == "--subtitles") {
            frame.subtitles = absolute(valueOf(args, i));
        } else if (a == "--at") {
            bool ok = false;
            const double at = valueOf(args, i).toDouble(&ok);
            if (!ok || !(at >= 0 && at < 86400))
                throw UsageError("--at 应为视频中的秒数，如 12.5");
            frame.at = at;
        } else if (a == "--out") {
            frame.out = absolute(valueOf(args, i));
        } else if (a == "--force") {
            frame.force = true;
        } else if (a == "--quiet") {
            quiet = true;
        } else {
            throw UsageError("frame 没有选项 " + a);
        }
    }
    oneSource("frame", frame.video, frame.background, args);
    requireOptions("frame", {{"--subtitles", frame.subtitles}, {"--out", frame.out}});
    return frame;
}

} // namespace

// Only the options of the chosen command are filled; those of the others keep their defaults.
CliCommand parseCommandLine(const QStringList &args) {
    CliCommand cli;
    if (args.isEmpty())
        throw UsageError("没有给出命令（save、merge、frame 或 voices）");
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    // Tested before the command's own parser runs, so help wins over a mistake elsewhere on the
    // line: save --jobs 99 --help shows the help instead of an error.
    if (command == "--help" || command == "-h" || command == "help" || rest.contains("--help")) {
        cli.command = Command::Help;
    } else if (command == "--version" && rest.isEmpty()) {
        cli.command = Command::Version;
    } else if (command == "save") {
        cli.command = Command::Save;
        cli.save = parseSave(rest, cli.quiet);
    } else if (command == "merge") {
        cli.command = Command::Merge;
        cli.merge = parseMerge(rest, cli.quiet);
    } else if (command == "frame") {
        cli.command = Command::Frame;
        cli.frame = parseFrame(rest, cli.quiet);
    } else if (command == "voices") {
        if (!rest.isEmpty())
            throw UsageError("voices 不带参数");
        cli.command = Command::Voices;
    } else {
        throw UsageError("没有命令 " + command + "（可选：save、merge、frame、voices）");
    }
    return cli;
}

QStringList ineffectiveOptions(const CliCommand &cli) {
    QStringList notices;
    // The voice is looked up only for a save with a pitch other than the default 正常, as && stops
    // at the first false test.
    if (cli.command == Command::Save && cli.save.pitchLabel != QStringLiteral("正常") &&
        tts::lookupVoice(cli.save.voiceLabel).provider == tts::Provider::Jd)
        notices << "注意：" + cli.save.voiceLabel.section('-', 0, 0) +
                       "只有一种语调，--pitch 对它不起作用";
    return notices;
}

// Defaults and ranges are written out by hand here, such as one job and 0-40 dB. A change to the
// defaults in SaveOptions or the limits in parseSave has to be repeated in this text, or the help
// no longer matches.
QString usageText() {
    return QStringLiteral(
        "用法：\n"
        "  talvorin-cli save [选项] 文件...           为每个文本文件生成语音、ASS 和 SRT 字幕\n"
        "  talvorin-cli merge --video 视频.mp4 | --background 图片|#RRGGBB [--size 宽x高]\n"
        "                    --speech 语音.mp3 [--subtitles 字幕.ass] --out 输出.mp4\n"
        "  talvorin-cli frame --video 视频.mp4 | --background 图片|#RRGGBB [--size 宽x高]\n"
        "                    --subtitles 字幕.ass [--at 秒] --out 画面.png\n"
        "  talvorin-cli voices                       列出声音、语速和语调\n"
        "  talvorin-cli --version                    显示版本\n"
        "\n"
        "save 为每个文件写出 输出文件夹/<文件名>.mp3、.ass 和 .srt，与窗口中的“保存语音”相同。\n"
        "文本可以是 UTF-8、带标记的 UTF-16 或 GBK；- 读标准输入，结果名为 stdin.mp3。\n"
        "  --voice 名称        "
        "声音，写声音名即可：静静（默认）、冬冬、薰薰、萱萱、磊磊、轩轩、萌萌\n"
        "  --speed 名称        语速：正常（默认）、快速、慢速，或完整名称（正常-2级）\n"
        "  --pitch 名称        语调：正常（默认）、低、高（京东的声音只有一种语调）\n"
        "  --music 文件        铺在语音下的背景音乐\n"
        "  --music-below-voice DB\n"
        "                      背景音乐比人声低多少分贝，0-40（默认：设置中的 "
        "music_below_voice，18）\n"
        "  --music-volume N    旧的写法：背景音乐为其自身音量的 N %，换算为分贝（100 % = 0 dB）\n"
        "  --out 文件夹        结果放在哪里（默认：当前文件夹）\n"
        "  --segments 表格.csv 分段模式：第一行是标题行 text,voice,speed,pitch,pause，\n"
        "                      之后每行一段：文字,声音,语速,语调,停顿秒数（0-3）；\n"
        "                      声音、语速、语调留空时用上面的选项\n"
        "  --project 工程.talvorin\n"
        "                      保存窗口中“保存工程…”存下的工程：文字或分段表格、声音、背景音乐，\n"
        "                      与在窗口中保存相同（--music 代替工程中的背景音乐）\n"
        "  --jobs N            同时保存 N 个文件（默认 1）\n"
        "  --force             覆盖已有的结果（否则结果已存在的文件在任何请求之前就失败）\n"
        "  --no-cache          不使用语音缓存（默认：再次保存时只为改动的句子发送请求）\n"
        "  --dictionary 文件   读音修正文件：每行 写法=读法，只改变朗读，不改变字幕\n"
        "                      （默认：设置文件旁边的 pronunciations.txt）\n"
        "  --no-dictionary     不使用读音修正\n"
        "  --quiet             只显示失败\n"
        "\n"
        "merge 把字幕（默认：语音旁边的同名 .ass）烧进视频，并以语音作为视频唯一的声音；\n"
        "视频与语音一样长（短的视频按设置 video_fit 循环或定格，长的截断）。\n"
        "没有视频时用 --background：一张 PNG/JPEG 图片（铺满画面、居中裁剪）或一种颜色，\n"
        "--size 为画面大小：1080x1920（默认）、1920x1080 或 1080x1080 等。\n"
        "frame 写出合成后视频在 --at 秒（默认：最长一条字幕的中间）的一帧，字幕与合成时完全相同。\n"
        "--force 覆盖已有的输出文件。\n"
        "\n"
        "设置来自 $TALVORIN_CONFIG 或 ~/.config/talvorin/talvorin.ini，以及 TALVORIN_* 环境变量，\n"
        "与窗口相同。\n"
        "退出状态：0 全部完成，1 有文件失败，2 用法错误，130 被 Ctrl+C 停止。\n");
}

} // namespace talvorin::cli
