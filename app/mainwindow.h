#pragma once

#include "app/draftkeeper.h"
#include "app/mywindow2.h"
#include "app/previewplayer.h"
#include "config/settings.h"
#include "core/cancelflag.h"
#include "core/progresschannel.h"
#include "jobs/exportspeech.h"
#include "jobs/jobcontext.h"
#include "jobs/jobinputs.h"
#include "jobs/jobrunner.h"
#include "jobs/projectfile.h"
#include "jobs/speechrequest.h"
#include "media/mediarunner.h"
#include "ui_mainwindow.h"

#include <QActionGroup>
#include <QDialog>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

namespace talvorin::app {

class MyMainWindow : public QMainWindow, public Ui_mainWindow {
    Q_OBJECT
public:
    // startNotices: what else start-up has to tell (the work folder's
    // notices), in the window's words, after the settings' own.
    explicit MyMainWindow(const config::AppSettings &settings,
                          const QStringList &startNotices = {});
    ~MyMainWindow() override;

    // Stops the running job, if there is one, and waits until its thread has
    // ended: its requests are aborted, its ffmpeg runs killed, and its sleeps
    // cut short.
    void stopJobs();
    // The window's inputs as a job takes them (the segment table in mode "2").
    jobs::JobInputs jobInputs() const;
    // Reads a text file into the editor (UTF-8, UTF-16 with its mark or
    // GBK); false leaves the editor unchanged and says why in the status bar.
    bool importTextFile(const QString &path);
    // What the window holds now, as its draft and a project keep it.
    jobs::Project project() const;
    // Shows the project in place of the window's work (mode, text, voice,
    // table, music, video or background).
    void showProject(const jobs::Project &project);
    // Opens a project file into the window; a music, video or picture it
    // names that is not there is left out and named in the status bar.
    // False, said in the status bar, when the file cannot be read.
    bool openProjectFile(const QString &path);
    // Reads a segments CSV into the table (switching to it); false leaves the
    // table as it was and says why.
    bool importTableFile(const QString &path);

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
    jobs::ConfirmExport confirmReplace;
    // Asks where to write a file: (caption, suggested path, filter) -> a
    // path, or empty when cancelled. A save dialog owned by this window
    // unless replaced.
    std::function<QString(const QString &, const QString &, const QString &)> chooseSaveFile;
    // Asks whether to stop the running job (its button's caption) and close
    // the window (true), or go on with the job; a question box unless
    // replaced, which goes away by itself (as if answered "go on") when the
    // job ends while it is asked.
    std::function<bool(const QString &)> confirmClose;
    // Asks whether to start a save whose synthesis is estimated at over an
    // hour (the estimate, in words): true to start. A question box unless
    // replaced.
    std::function<bool(const QString &)> confirmLongSave;
    // The folder of the preview player's plugin.
    QString playerFolder;
    // The sizes a video made from a background can have, in 背景's menu
    // (画面大小); the checked one is used.
    QActionGroup *sizeChoices = nullptr;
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
    // 设置: the services' keys and addresses, with a connection test each.
    void editSettings();
    // 保存工程…: writes the window's work to a .talvorin file.
    void saveProject();
    // 打开工程…: opens a .talvorin file into the window.
    void openProject();
    // 导入表格… / 导出表格…: the segment table from and to the command
    // line's segments CSV.
    void importTable();
    void exportTable();
    // Appends a preview's MP3 to the playlist and plays it.
    void playmp3(const QString &path);

protected:
    // Closing during a job asks first; closing stops it as 停止 does.
    void closeEvent(QCloseEvent *event) override;

private:
    // A job with its request filled, run on the job thread; the speech it
    // makes (if any) is made with the dictionary as it is at the start.
    using Job =
        std::function<jobs::JobWarning(const jobs::JobContext &, const jobs::SpeechMaking &)>;

    // Sets up what the designer file does not: the welcome text, and the
    // segment-mode widgets hidden.
    void insideui();
    void connectButtons();
    // Starts the job on its own thread, or, while one runs, stops it when its
    // own button was pressed. A job whose services (those it speaks through)
    // lack a key or an address is not started: the status bar names the
    // setting. True when the job was started.
    bool startJob(const Job &job, QPushButton *button, const QList<tts::Provider> &services);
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
    // Every change to what the draft keeps reaches the draft keeper.
    void watchForChanges();
    // The table's boxes, those made since too, tell the draft keeper.
    void watchTableBoxes();
    // label_8 holds a chosen video, not its caption.
    bool videoChosen() const;
    // label_8 shows the video, or its caption (视频路径) when there is none.
    void showVideo(const QString &path);
    // Checks a size (width × height) in sizeChoices, adding it when it is not
    // one of them.
    void showBackgroundSize(const QSize &size);
    // What a job started now runs in; the notices of the dictionary it reads
    // follow the status it ends with.
    // The window's inputs as a save's or a preview's request; none, with the
    // failure in the status bar, when a caption is outside the tables.
    template <typename Request>
    std::optional<Request> requestOfWindow(Request (*requestOf)(const jobs::JobInputs &));
    jobs::JobContext jobContext(const std::shared_ptr<core::CancelFlag> &cancel,
                                const QStringList &dictionaryNotices);

    config::AppSettings settings_;
    // The background a merge uses without a video (its size is sizeBox's).
    jobs::BackgroundChoice background_;
    // Shows the choice on its button; a background chosen takes the video's
    // place.
    void setBackground(const jobs::BackgroundChoice &choice);
    // The size checked in sizeChoices ("1080×1920").
    QSize backgroundSize() const;
    // A size in 画面大小, checkable.
    QAction *addSizeChoice(const QString &text);
    QMenu *sizeMenu_ = nullptr;
    // What shows only with the segment table: the table, its hint, 增加一行,
    // 导入表格… and 导出表格….
    QList<QWidget *> tableWidgets() const;
    std::unique_ptr<MyWindow2> window2;
    // Holds proc, proc2 and progressLock; its emissions go out as _signal1.
    core::ProgressChannel progress;
    QString ifmode;
    int rownum = 0;
    // The preview player as a QObject (for its signals and ownership) and as a player.
    QObject *playerObject_ = nullptr;
    PreviewPlayer *player = nullptr;
    QPointer<QThread> thread;
    std::shared_ptr<core::CancelFlag> jobCancel_;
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
    // The close question while it is shown: a job that ends meanwhile leaves
    // it nothing to ask.
    QPointer<QDialog> closeQuestion_;
    media::MediaRunner runner;
    // What the window's last save made, while the window is open: 导出… and
    // the style dialog take it; before one, the newest speech in 语音.
    std::optional<jobs::SaveResult> lastSave_;
    // The MP3 导出… copies: the last save's, else the newest in 语音 (empty
    // when there is none).
    QString savedSpeech() const;
    // The speech kept for the next saves (speech_cache_mb); none when 0.
    std::unique_ptr<tts::SpeechCache> speechCache_;
    // How fast each service is sent the window's requests, kept from job to
    // job and set to the accounts' limits the settings give.
    tts::ServicePaces paces_;
    // The last text file imported, by its name without suffix, and its text
    // as read: 导出 proposes the name for speech of that text.
    QString importedName_;
    QString importedText_;
    // Writes the window's work to the draft a moment after each change.
    DraftKeeper *draft_ = nullptr;
};

} // namespace talvorin::app
