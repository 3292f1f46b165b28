#pragma once

#include "cancelflag.h"
#include "jobcontext.h"
#include "jobinputs.h"
#include "mediarunner.h"
#include "mywindow2.h"
#include "progresschannel.h"
#include "settings.h"
#include "ui_mainwindow.h"

#include <QMainWindow>
#include <QMediaPlayer>
#include <QMediaPlaylist>
#include <QPointer>
#include <QThread>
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
    // Reads a text file into the editor; false leaves the editor unchanged.
    bool importTextFile(const QString &path);

    // Asks the user for one existing file: (caption, filter) -> path, or empty
    // when cancelled. A file dialog owned by this window unless replaced.
    std::function<QString(const QString &, const QString &)> chooseFile;
    // How long a job's pauses and polls last against real time (1 = as
    // written); tests that are not about time shorten them.
    double pauseScale = 1.0;

    MyWindow2 *promotionWindow() const { return window2.get(); }
    QMediaPlayer *previewPlayer() const { return player; }
    QMediaPlaylist *previewPlaylist() const { return playlist; }
    QString mode() const { return ifmode; }

signals:
    void _signal1(const QString &progress);
    void _signal7(const QString &lengthText);
    void _signal3(const QString &playbackPath);
    // How the last job ended, in words for the status bar.
    void jobStatus(const QString &text);

public slots:
    void callback1(const QString &progress);
    void starting();
    void starting2();
    void starting3();
    void modechange();
    void addrow();
    void get_txt();
    void clear_txt();
    void openpath();
    void open_url();
    void zhuanqian_btn();
    void get_music();
    void get_video();
    void playmp3(const QString &path);

private:
    using Job = std::function<void(const JobContext &, const JobInputs &)>;

    void insideui();
    void connectButtons();
    void startJob(const Job &job);
    void jobEnded();
    void setJobButtonsEnabled(bool enabled);
    JobContext jobContext(const std::shared_ptr<CancelFlag> &cancel);
    // The text with every service key blanked out, for anything shown.
    QString withoutKeys(QString text) const;

    AppSettings settings_;
    std::unique_ptr<MyWindow2> window2;
    // Holds proc, proc2 and progressLock; its emissions go out as _signal1.
    ProgressChannel progress;
    QString ifmode;
    int rownum = 0;
    QMediaPlaylist *playlist = nullptr;
    QMediaPlayer *player = nullptr;
    QPointer<QThread> thread;
    std::shared_ptr<CancelFlag> jobCancel_;
    MediaRunner runner;
};
