#pragma once

#include "cancelflag.h"
#include "exportspeech.h"
#include "jobcontext.h"
#include "jobinputs.h"
#include "jobresult.h"
#include "mediarunner.h"
#include "mywindow2.h"
#include "previewplayer.h"
#include "progresschannel.h"
#include "settings.h"
#include "ui_mainwindow.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

class MyMainWindow : public QMainWindow, public Ui_mainWindow {
    Q_OBJECT
public:
    explicit MyMainWindow(const AppSettings &settings);
    ~MyMainWindow() override;

    // Stops the running job, if there is one, and waits until its thread has
    // ended: its requests are aborted, its ffmpeg runs killed, and its sleeps
    // cut short.
    void stopJobs();
    // The window's inputs as a job takes them (the segment table in mode "2").
    JobInputs jobInputs() const;
    // Reads a text file into the editor (UTF-8, UTF-16 with its mark or
    // GBK); false leaves the editor unchanged and says why in the status bar.
    bool importTextFile(const QString &path);

    // Asks the user for one existing file: (caption, filter, the folder it
    // opens in) -> path, or empty when cancelled. A file dialog owned by this
    // window unless replaced.
    std::function<QString(const QString &, const QString &, const QString &)> chooseFile;
    // Asks where 导出 copies to, suggesting a path (folder and name): a path,
    // or empty when cancelled. A save dialog owned by this window unless
    // replaced.
    std::function<QString(const QString &)> chooseExportPath;
    // Asks for a background colour, starting from the current one; invalid
    // when cancelled. A colour dialog owned by this window unless replaced.
    std::function<QColor(const QColor &)> chooseColour;
    // Asks whether to export over the files named, telling of the other
    // files of the same name it leaves; a question box unless replaced.
    ConfirmExport confirmReplace;
    // The folder of the preview player's plugin.
    QString playerFolder;
    // How long a job's pauses and polls last against real time (1 = as
    // written); tests that are not about time shorten them.
    double pauseScale = 1.0;

    // The promotion window, made (hidden) on first use and kept for the
    // window's life.
    MyWindow2 *promotionWindow();
    // The preview's player (volume 80, with its playlist), loaded and made on
    // first use; null, with the reason in the status bar, when it cannot load.
    QObject *previewPlayer();
    QString mode() const { return ifmode; }
    bool jobRunning() const { return jobRunning_; }

signals:
    // A progress value (decimal text) from a job thread, for callback1.
    void _signal1(const QString &progress);
    // The suggested video length text, for label_7.
    void _signal7(const QString &lengthText);
    // A finished preview's MP3, for playmp3.
    void _signal3(const QString &playbackPath);
    // How the last job ended, in words for the status bar.
    void jobStatus(const QString &text);
    // What the running job is doing now (from its thread).
    void jobStage(const QString &text);

public slots:
    // Puts a progress value into the bar; a value outside 0-100 is ignored.
    void callback1(const QString &progress);
    // 保存语音: starts the save job (mainx).
    void starting();
    // 朗读文本: starts the preview job (langdu).
    void starting2();
    // 合成音视频: starts the video merge (mergevsa).
    void starting3();
    // 模式切换: swaps the editor and the segment table.
    void modechange();
    // 增加一行: adds a segment row (the control row first).
    void addrow();
    // 导入txt: reads a chosen text file into the editor.
    void get_txt();
    // 清空数据: empties the editor.
    void clear_txt();
    // 打开目录: shows the work folder in the file manager.
    void openpath();
    // 字幕样式: the style dialog, with a frame of what a merge would make.
    void editSubtitleStyle();
    // 背景 → 背景图片… / 背景颜色…: what a merge without a video makes its
    // picture from.
    void chooseBackgroundPicture();
    void chooseBackgroundColour();
    // 导出…: copies the newest speech, its subtitles and its video out.
    void exportSpeech();
    // 更多软件: opens the more-software page.
    void open_url();
    // 一起赚钱: shows the promotion window.
    void zhuanqian_btn();
    // 添加背景音乐: chooses the music laid under later saves (label_3).
    void get_music();
    // 添加视频: chooses the video a merge burns into (label_8).
    void get_video();
    // The music level box (dB under the voice): applies to the next save and
    // is remembered in the settings.
    void setMusicBelowVoice(int db);
    // 读音修正: opens the dictionary of written and spoken forms.
    void editPronunciations();
    // Appends a preview's MP3 to the playlist and plays it.
    void playmp3(const QString &path);

private:
    using Job = std::function<JobResult(const JobContext &, const JobInputs &)>;

    // Sets up what the designer file does not: the welcome text, and the
    // segment-mode widgets hidden.
    void insideui();
    void connectButtons();
    // Starts the job on its own thread, or, while one runs, stops it when its
    // own button was pressed.
    void startJob(const Job &job, QPushButton *button);
    // Cancels the job: its sleeps and requests end, its ffmpeg runs are
    // killed, the preview stops playing; jobEnded follows.
    void stopRunningJob();
    // The status bar while a job runs: its stage, the time so far and, once
    // synthesis is under way, an estimate of the time left.
    void showJobStage();
    void jobEnded();
    // A file of the kind (kFileKinds) chosen with the dialog, which opens
    // where the last one was chosen; the folder is remembered for the next.
    QString chooseFileOf(const QString &kind, const QString &filter);
    // Where the dialogs of the kind open: the folder last chosen in, while it
    // is there, else the home folder.
    QString startFolder(const QString &kind) const;
    // Remembers the folder of the path chosen, in the settings too.
    void rememberFolder(const QString &kind, const QString &chosen);
    // The job buttons and every control that changes a job's inputs.
    void setInputsEnabled(bool enabled);
    // 朗读文本 reads 停止 while a preview plays.
    void updatePreviewButton();
    // The pitch box is only for voices whose service takes a pitch.
    void updatePitchBox();
    JobContext jobContext(const std::shared_ptr<CancelFlag> &cancel);

    AppSettings settings_;
    // The background a merge uses without a video (its size is sizeBox's).
    BackgroundChoice background_;
    // Shows the choice on its button; a background chosen takes the video's
    // place.
    void setBackground(const BackgroundChoice &choice);
    // The size sizeBox shows ("1080×1920").
    QSize backgroundSize() const;
    std::unique_ptr<MyWindow2> window2;
    // Holds proc, proc2 and progressLock; its emissions go out as _signal1.
    ProgressChannel progress;
    QString ifmode;
    int rownum = 0;
    // The preview player as a QObject (for its signals and ownership) and as a player.
    QObject *playerObject_ = nullptr;
    PreviewPlayer *player = nullptr;
    QPointer<QThread> thread;
    std::shared_ptr<CancelFlag> jobCancel_;
    QPushButton *runningButton_ = nullptr;
    QString runningCaption_;
    QString stage_;
    QElapsedTimer jobClock_;
    QTimer *stageTimer_ = nullptr;
    // Set once the job has said how it ended, so the stage no longer shows.
    bool jobOutcomeKnown_ = false;
    // From the moment a job is started until its end has been handled: what
    // every control that depends on a running job looks at.
    bool jobRunning_ = false;
    MediaRunner runner;
    // The speech kept for the next saves (speech_cache_mb); none when 0.
    std::unique_ptr<SpeechCache> speechCache_;
    // The last text file imported, by its name without suffix, and its text
    // as read: 导出 proposes the name for speech of that text.
    QString importedName_;
    QString importedText_;
};
