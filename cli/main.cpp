// talvorin-cli: the save and the merge of the window from a terminal, for
// batch work. Reads the same settings; works in a private temporary folder.
#include "cli/batchsave.h"
#include "cli/cliargs.h"
#include "cli/clirun.h"
#include "cli/clitext.h"
#include "cli/framecommand.h"
#include "cli/mergecommand.h"
#include "config/pronunciationfile.h"
#include "core/privatefolder.h"
#include "core/startup.h"
#include "core/version.h"
#include "tts/voicecatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <iostream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace talvorin::cli {

namespace {

const int kUsageStatus = 2;
// The run's private folder under the system's temporary folder.
const QString kWorkFolderPrefix = QStringLiteral("talvorin-cli");
const int kInterruptedStatus = 130;

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 's';
    (void)!write(signalPipe[1], &byte, 1);
}

// Ctrl+C (or a termination request) stops the run: every job is cancelled
// and every ffmpeg run ended. The watcher ends when the run ends.
class SignalWatch {
public:
    explicit SignalWatch(CliRun &run) {
        if (pipe(signalPipe) != 0)
            return;
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        watcher_ = std::thread([this, &run] {
            char byte = 0;
            while (read(signalPipe[0], &byte, 1) == 1 && byte == 's') {
                interrupted_ = true;
                run.stop();
            }
        });
    }
    ~SignalWatch() {
        const char end = 'e';
        if (watcher_.joinable()) {
            (void)!write(signalPipe[1], &end, 1);
            watcher_.join();
        }
    }
    bool interrupted() const { return interrupted_; }

private:
    std::thread watcher_;
    std::atomic<bool> interrupted_{false};
};

// Where the pause clips may be: beside the working directory as for the
// window, beside the program, where it is installed, or in the source tree
// it was built in.
QStringList systemDirCandidates() {
    const QString program = core::programFolder();
    QStringList candidates;
    for (const QString &dir : {QDir::currentPath() + "/system", program + "/system",
                               program + "/../share/talvorin/system", program + "/../../system"})
        candidates << QDir::cleanPath(dir);
    return candidates;
}

// The first candidate that holds the pause clips; empty for none.
QString findSystemDir(const QStringList &candidates) {
    for (const QString &dir : candidates) {
        if (QFileInfo::exists(dir + "/1s.mp3"))
            return QDir(dir).canonicalPath();
    }
    return QString();
}

void printVoices() {
    QString text = "声音（--voice）：\n";
    for (const QString &label : tts::voiceLabels()) {
        const bool jd = tts::lookupVoice(label).provider == tts::Provider::Jd;
        text += "  " + label + "  " + (jd ? "京东（只有一种语调）" : "百度") + "\n";
    }
    text += "语速（--speed）：\n";
    for (const QString &label : tts::speedLabels())
        text += "  " + label + "\n";
    text += "语调（--pitch）：\n";
    for (const QString &label : tts::pitchLabels())
        text += "  " + label + "\n";
    std::cout << text.toStdString();
}

// Only what the command line uses: the more-software page is the window's.
void reportSettings(const config::AppSettings &settings, Reporter &report) {
    for (const config::SettingsNotice &notice : settings.notices)
        report.note(cliText(notice));
    if (!settings.missing.isEmpty())
        report.note(cliMissingSettingsText(settings.missing, settings.filePath));
}

// Reads the dictionary the saves are to use into the run; false, said in
// the report, when a dictionary named on the command line is not there.
bool useDictionary(const SaveOptions &save, CliRun *run) {
    if (save.noDictionary)
        return true;
    const QString path =
        save.dictionary.isEmpty() ? config::pronunciationsFilePath() : save.dictionary;
    if (!save.dictionary.isEmpty() && !QFileInfo(path).isFile()) {
        run->report->note("找不到读音修正文件：" + path);
        return false;
    }
    const config::LoadedPronunciations words = config::loadPronunciations(path);
    run->pronunciations = words.words;
    for (const QString &notice : cliDictionaryNotices(path, words))
        run->report->note(notice);
    // A dictionary that cannot be read fails the run: its saves would read
    // the words wrong.
    return words.readable;
}

} // namespace

// The command line's program. main() stays outside the namespace and hands over to it.
int runCommandLine(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    core::prependToPath(core::programFolder());
    CliCommand cli;
    try {
        cli = parseCommandLine(app.arguments().mid(1));
    } catch (const UsageError &e) {
        std::cerr << "talvorin-cli: " << e.what() << "\n用法见 talvorin-cli --help\n";
        return kUsageStatus;
    }
    if (cli.command == Command::Help) {
        std::cout << usageText().toStdString();
        return 0;
    }
    if (cli.command == Command::Version) {
        std::cout << "talvorin-cli " << core::versionText().toStdString() << std::endl;
        return 0;
    }
    if (cli.command == Command::Voices) {
        printVoices();
        return 0;
    }

    Reporter report(cli.quiet, isatty(STDERR_FILENO));
    const config::AppSettings settings = config::loadSettings();
    reportSettings(settings, report);
    for (const QString &notice : ineffectiveOptions(cli))
        report.note(notice);
    // Runs killed before they could remove their folders leave them behind.
    core::removeAbandonedFolders(kWorkFolderPrefix);
    const core::PrivateFolder workDir(kWorkFolderPrefix);
    if (!workDir.isValid()) {
        report.note("无法在临时文件夹中创建工作目录：" + QDir::tempPath());
        return 1;
    }
    const QStringList candidates = systemDirCandidates();
    CliRun run(settings, workDir.path(), findSystemDir(candidates), &report);
    std::unique_ptr<tts::SpeechCache> speechCache;
    if (settings.speechCacheMb > 0 && !(cli.command == Command::Save && cli.save.noCache))
        speechCache = std::make_unique<tts::SpeechCache>(tts::SpeechCache::defaultFolder(),
                                                         settings.speechCacheMb * 1024 * 1024);
    run.speechCache = speechCache.get();
    if (cli.command == Command::Save && !useDictionary(cli.save, &run))
        return 1;
    bool ok = false;
    {
        SignalWatch watch(run);
        switch (cli.command) {
        case Command::Save:
            ok = saveFiles(cli.save, run, candidates) == 0;
            break;
        case Command::Merge:
            ok = mergeFiles(cli.merge, run);
            break;
        default:
            ok = frameFile(cli.frame, run);
            break;
        }
        if (watch.interrupted()) {
            // A job stopped mid-way may have started ffmpeg after the stop.
            run.stop();
            return kInterruptedStatus;
        }
    }
    return ok ? 0 : 1;
}

} // namespace talvorin::cli

int main(int argc, char *argv[]) {
    return talvorin::cli::runCommandLine(argc, argv);
}
