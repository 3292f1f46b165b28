/*
 * Runs the main window: it turns the widgets into job requests, runs one job at a time on a worker
 * thread and shows what comes back. The three start slots copy the inputs into a request and hand
 * startJob a closure, which runs on the new thread with a context built for it. The job reports
 * through signals that Qt delivers on the GUI thread, and jobEnded unlocks the window when the
 * thread finishes. jobRunning_, runningButton_, jobCancel_ and jobOutcomeKnown_ hold the current
 * job's state between these steps. Choices kept in the draft call draft_->changed(), and the
 * destructor flushes the draft after the job has ended.
 */
#include "app/mainwindow.h"

#include "app/playerplugin.h"
#include "app/pronunciationdialog.h"
#include "app/segmenttable.h"
#include "app/settingsdialog.h"
#include "app/subtitlestyledialog.h"
#include "app/windowtext.h"
#include "config/pronunciationfile.h"
#include "config/textimport.h"
#include "core/jobfailure.h"
#include "core/keptfolder.h"
#include "core/progressplan.h"
#include "core/workfolders.h"
#include "jobs/draftfile.h"
#include "jobs/exportspeech.h"
#include "jobs/framejob.h"
#include "jobs/jobrunner.h"
#include "jobs/mergejob.h"
#include "jobs/mergepicture.h"
#include "jobs/previewjob.h"
#include "jobs/savejob.h"
#include "jobs/settingscheck.h"
#include "jobs/speechfolder.h"
#include "jobs/synthesis.h"
#include "tts/voicecatalog.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QTextCursor>
#include <QUrl>
#include <cmath>
#include <iostream>
#include <stdexcept>

namespace talvorin::app {

namespace {
const QString kWelcome = QStringLiteral("欢迎使用TalvorinAI语音软件！");
const QString kChooseCaption = QStringLiteral("选择文件");
// Used both for the button of a running job and for 朗读文本 while a preview is playing.
const QString kStop = QStringLiteral("停止");
// label_8 while no video is chosen.
const QString kNoVideo = QStringLiteral("视频路径");
// The most a picture's name takes on 背景, so the suggested length beside it
// always shows whole.
const int kNameWidth = 90;
} // namespace

MyMainWindow::MyMainWindow(const config::AppSettings &settings, const QStringList &startNotices)
    : QMainWindow(nullptr), settings_(settings),
      progress([this](int value) { emit _signal1(QString::number(value)); }) {
    setupUi(this);
    // Made before the buttons are connected, because setBackground, addrow and other slots call
    // draft_->changed() without a null check. project() is not called here but from the keeper's
    // timer or a flush.
    draft_ = new DraftKeeper(
        jobs::draftFilePath(), [this] { return project(); }, this);
    connect(draft_, &DraftKeeper::notWritten, statusbar,
            [this](const QString &text) { statusbar->showMessage(text); });
    connectButtons();
    tableWidget->setColumnWidth(0, 240);
    // The defaults come first; a draft found further down is shown over them.
    insideui();
    progress.resetProc(core::progressplan::kSynthesisFrom);
    progress.resetProc2(core::progressplan::kMergeFrom);
    // "1" is the single text and "2" the segment table; jobInputs and modechange go by this value.
    ifmode = QStringLiteral("1");
    rownum = 0;
    progressBar->setValue(core::progressplan::kStarted);
    // A job emits these signals from its own thread. As the receivers live on the GUI thread, Qt
    // queues the calls there, and widgets may be touched only on that thread.
    connect(this, &MyMainWindow::_signal1, this, &MyMainWindow::callback1);
    connect(this, &MyMainWindow::_signal7, label_7, &QLabel::setText);
    connect(this, &MyMainWindow::_signal3, this, &MyMainWindow::playmp3);
    connect(this, &MyMainWindow::jobStatus, statusbar, [this](const QString &text) {
        // From here on showJobStage leaves the status bar alone, and jobEnded keeps the message
        // instead of clearing it. Without the flag the next tick of the clock would overwrite the
        // outcome.
        jobOutcomeKnown_ = true;
        statusbar->showMessage(text);
    });
    // The stage is stored as well as shown, since the timer repeats it every second with a new
    // elapsed time.
    connect(this, &MyMainWindow::jobStage, this, [this](const QString &text) {
        stage_ = text;
        showJobStage();
    });
    // Ticks only while a job runs: startJob starts it and jobEnded stops it.
    stageTimer_ = new QTimer(this);
    stageTimer_->setInterval(1000);
    connect(stageTimer_, &QTimer::timeout, this, &MyMainWindow::showJobStage);
    connect(comboBox, &QComboBox::currentTextChanged, this, &MyMainWindow::updatePitchBox);
    // The connection reports later changes only, so the voice selected at the start is handled by
    // this call.
    updatePitchBox();
    connect(pushButton_14, &QPushButton::clicked, this, [this] { // 移除
        label_3->clear();
        pushButton_14->setEnabled(false);
        draft_->changed();
    });
    pushButton_14->setEnabled(false);

    paces_.setLimits(settings_.services);
    // Set before the signal is connected, otherwise opening the window would write the value back
    // to the settings file. The box takes whole numbers: 17.6 shows as 18, while settings_.mix
    // keeps 17.6 until the user changes the box.
    spinBox->setValue(static_cast<int>(std::lround(settings_.mix.belowVoiceDb)));
    connect(spinBox, qOverload<int>(&QSpinBox::valueChanged), this,
            &MyMainWindow::setMusicBelowVoice);

    // With a limit of 0 or less speechCache_ stays null, and jobs are handed a null cache. The
    // setting is in megabytes and the cache takes bytes: 200 becomes 209715200.
    if (settings_.speechCacheMb > 0)
        speechCache_ = std::make_unique<tts::SpeechCache>(tts::SpeechCache::defaultFolder(),
                                                          settings_.speechCacheMb * 1024 * 1024);
    playerFolder = defaultPlayerFolder();
    // The slots reach their dialogs through these function members and see nothing but the result.
    // An empty path or an invalid colour means the user cancelled, and whatever replaces one of
    // them has to keep to that.
    chooseFile = [this](const QString &caption, const QString &filter, const QString &folder) {
        return QFileDialog::getOpenFileName(this, caption, folder, filter);
    };
    chooseColour = [this](const QColor &current) {
        return QColorDialog::getColor(current, this, QStringLiteral("背景颜色"));
    };
    chooseExportPath = [this](const QString &suggested) {
        // The dialog asks nothing about replacing: the export asks once for
        // all of its files.
        return QFileDialog::getSaveFileName(this, QStringLiteral("导出语音和字幕"), suggested,
                                            QStringLiteral("MP3 (*.mp3)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    // Either paragraph appears only when its list has names, and any answer other than Yes stops
    // the export.
    confirmReplace = [this](const QStringList &replaced, const QStringList &others) {
        QString question;
        if (!replaced.isEmpty())
            question += "以下文件已存在，将被替换：\n" + replaced.join("\n") + "\n\n";
        if (!others.isEmpty())
            question += "同名的其他文件不属于这次导出，将保留原样：\n" + others.join("\n") + "\n\n";
        return QMessageBox::question(this, QStringLiteral("导出"), question + "要继续导出吗？") ==
               QMessageBox::Yes;
    };
    chooseSaveFile = [this](const QString &caption, const QString &suggested,
                            const QString &filter) {
        return QFileDialog::getSaveFileName(this, caption, suggested, filter);
    };
    // No is the default button, so a stray Enter does not start a long save.
    confirmLongSave = [this](const QString &estimate) {
        return QMessageBox::question(
                   this, QStringLiteral("保存语音"), estimate + "。要开始吗？可以随时点“停止”。",
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    confirmClose = [this](const QString &job) {
        QMessageBox question(QMessageBox::Question, QStringLiteral("关闭窗口"),
                             "“" + job +
                                 "”还在进行。要停止它并关闭窗口吗？\n停止后，"
                                 "之前保存的结果保持原样。",
                             QMessageBox::NoButton, this);
        QPushButton *close =
            question.addButton(QStringLiteral("停止并关闭"), QMessageBox::AcceptRole);
        question.setDefaultButton(
            question.addButton(QStringLiteral("继续"), QMessageBox::RejectRole));
        // exec() runs an event loop of its own, so the job can end while the question is open.
        // jobEnded then rejects the box through this pointer; 停止并关闭 was not pressed, the answer is
        // false and the window stays open.
        closeQuestion_ = &question;
        question.exec();
        return question.clickedButton() == close;
    };
    // The status bar holds one message at a time, so everything there is to say at the start is
    // gathered here and shown joined at the end of the constructor.
    QStringList notices;
    for (const config::SettingsNotice &notice : settings_.notices)
        notices << windowText(notice);
    notices << startNotices;
    // The work as it stood when the window last went, closed or killed.
    QList<jobs::DraftNotice> draftNotices;
    if (const std::optional<jobs::Project> draft =
            jobs::readDraft(jobs::draftFilePath(), &draftNotices))
        showProject(*draft);
    // Gone through whether or not a draft came back, so a draft that could not be read can still
    // be reported.
    for (const jobs::DraftNotice &notice : draftNotices)
        notices << windowText(notice);
    watchForChanges();
    // A save killed mid-way left the earlier save aside: it is put back.
    try {
        if (core::KeptFolder::restoreLeftover(core::WorkLayout(core::workPath()).speech()))
            notices << QStringLiteral("上次保存被中断，已恢复之前保存的语音");
    } catch (const core::JobFailure &e) {
        // A failure to restore becomes one more notice. Let through, the exception would leave the
        // constructor and no window would open.
        notices << windowText(e);
    }
    // Read here only to tell of lines it skips; each job reads it afresh.
    notices << windowDictionaryNotices(
        config::pronunciationsFilePath(),
        config::loadPronunciations(config::pronunciationsFilePath()));
    if (!settings_.missing.isEmpty())
        notices << windowMissingSettingsText(settings_.missing, settings_.filePath);
    if (!notices.isEmpty())
        statusbar->showMessage(notices.join("；"));
}

// The job goes first: its thread uses runner, progress, paces_ and the cache, which are members of
// this window, so it must have ended before they are destroyed. The listeners are emptied last
// because they capture the window and touch its button and status bar.
MyMainWindow::~MyMainWindow() {
    stopJobs();
    // The last moment's changes too, while the widgets are still there.
    draft_->flush();
    // The player says it stopped as it goes, after the buttons have gone.
    if (player)
        player->setListeners({}, {});
}

void MyMainWindow::connectButtons() {
    connect(pushButton_7, &QPushButton::clicked, this, &MyMainWindow::zhuanqian_btn); // 一起赚钱
    connect(pushButton_6, &QPushButton::clicked, this, &MyMainWindow::open_url); // 更多软件
    connect(pushButton_5, &QPushButton::clicked, this, &MyMainWindow::get_txt);  // 导入txt
    connect(pushButton_3, &QPushButton::clicked, this, &MyMainWindow::get_music); // 添加背景音乐
    connect(pushButton_10, &QPushButton::clicked, this, &MyMainWindow::get_video); // 添加视频
    connect(pushButton_2, &QPushButton::clicked, this, &MyMainWindow::clear_txt);  // 清空数据
    connect(pushButton_4, &QPushButton::clicked, this, &MyMainWindow::starting);   // 保存语音
    connect(pushButton, &QPushButton::clicked, this, &MyMainWindow::starting2);    // 朗读文本
    connect(pushButton_9, &QPushButton::clicked, this, &MyMainWindow::starting3); // 合成音视频
    connect(pushButton_11, &QPushButton::clicked, this, &MyMainWindow::openpath); // 打开目录
    connect(exportButton, &QPushButton::clicked, this, &MyMainWindow::exportSpeech);
    connect(pushButton_12, &QPushButton::clicked, this, &MyMainWindow::modechange); // 模式切换
    connect(pushButton_13, &QPushButton::clicked, this, &MyMainWindow::addrow);     // 增加一行
    connect(pronunciationButton, &QPushButton::clicked, this, &MyMainWindow::editPronunciations);
    connect(styleButton, &QPushButton::clicked, this, &MyMainWindow::editSubtitleStyle);
    connect(settingsButton, &QPushButton::clicked, this, &MyMainWindow::editSettings);
    connect(saveProjectButton, &QPushButton::clicked, this, &MyMainWindow::saveProject);
    connect(openProjectButton, &QPushButton::clicked, this, &MyMainWindow::openProject);
    connect(importTableButton, &QPushButton::clicked, this, &MyMainWindow::importTable);
    connect(exportTableButton, &QPushButton::clicked, this, &MyMainWindow::exportTable);
    auto *backgrounds = new QMenu(backgroundButton);
    backgrounds->addAction(QStringLiteral("背景图片…"), this,
                           &MyMainWindow::chooseBackgroundPicture);
    backgrounds->addAction(QStringLiteral("背景颜色…"), this,
                           &MyMainWindow::chooseBackgroundColour);
    backgrounds->addAction(QStringLiteral("不用背景"), this, [this] { setBackground({}); });
    sizeMenu_ = backgrounds->addMenu(QStringLiteral("画面大小"));
    sizeChoices = new QActionGroup(this);
    // The caption is also the data: backgroundSize() reads width and height back out of it, so a
    // new entry has to be written the same way, with ×.
    for (const char *size : {"1080×1920", "1920×1080", "1080×1080"})
        addSizeChoice(QString::fromUtf8(size));
    // backgroundSize() uses the checked action without a null check, so one has to be checked from
    // the start. The group is exclusive, so checking another size unchecks this one.
    sizeChoices->actions().first()->setChecked(true);
    backgroundButton->setMenu(backgrounds);
}

MyWindow2 *MyMainWindow::promotionWindow() {
    // Not needed for the first paint; made when first asked for.
    if (!window2)
        window2 = std::make_unique<MyWindow2>();
    return window2.get();
}

// Makes the player at the first preview and hands out the same one afterwards. playerObject_ and
// player are two views of one object, as a QObject and as its PreviewPlayer interface, and are set
// together. A failure is reported but not remembered, so the next preview tries again.
QObject *MyMainWindow::previewPlayer() {
    if (playerObject_)
        return playerObject_;
    QString reason;
    playerObject_ = makePreviewPlayer(playerFolder, this, &reason);
    player = qobject_cast<PreviewPlayer *>(playerObject_);
    if (!player) {
        statusbar->showMessage("无法朗读：找不到播放组件（" + reason + "）");
        return playerObject_ = nullptr;
    }
    player->setListeners(
        [this](bool playing) {
            updatePreviewButton();
            // Only the player's own message is removed; a job's outcome or a notice that has
            // replaced it stays. The text must match the one playmp3 shows, character for
            // character.
            if (!playing && statusbar->currentMessage() == QStringLiteral("正在朗读…"))
                statusbar->clearMessage();
        },
        [this](const QString &reason) {
            statusbar->showMessage("无法朗读：没有可用的音频输出（" + reason + "）");
        });
    return playerObject_;
}

void MyMainWindow::insideui() {
    textEdit->setText(kWelcome);
    for (QWidget *w : tableWidgets())
        w->hide();
}

// Blocks until the job's thread has ended, where stopRunningJob merely asks it to stop. The flag
// is raised before ffmpeg is killed, so a job whose run breaks off can already see that it was
// stopped.
void MyMainWindow::stopJobs() {
    if (!thread)
        return;
    jobCancel_->cancel();
    runner.killffmpeg();
    thread->wait();
}

// Progress arrives as text. "42" moves the bar; "abc", "-1" and "120" are ignored and leave it
// where it was.
void MyMainWindow::callback1(const QString &value) {
    bool ok = false;
    const int number = value.toInt(&ok);
    if (ok && number >= 0 && number <= 100)
        progressBar->setValue(number);
}

// Reads the widgets, so it has to run on the GUI thread. The result is a copy that jobs work from,
// and edits made while one runs do not reach it.
jobs::JobInputs MyMainWindow::jobInputs() const {
    jobs::JobInputs inputs;
    inputs.text = textEdit->toPlainText();
    inputs.voiceLabel = comboBox->currentText();
    inputs.speedLabel = comboBox_2->currentText();
    inputs.pitchLabel = comboBox_3->currentText();
    inputs.mode = ifmode == "2" ? jobs::InputMode::Segments : jobs::InputMode::SingleText;
    if (inputs.mode == jobs::InputMode::Segments)
        inputs.segmentRows = readSegmentTable(tableWidget);
    inputs.musicPath = label_3->text();
    inputs.videoPath = label_8->text();
    inputs.background = background_;
    // The size checked in the menu replaces whatever size background_ carries.
    inputs.background.size = backgroundSize();
    return inputs;
}

// Request is deduced from the function passed in, such as jobs::saveRequestOf. An empty result
// means the user has already been told, and the caller just returns.
template <typename Request>
std::optional<Request>
MyMainWindow::requestOfWindow(Request (*requestOf)(const jobs::JobInputs &)) {
    try {
        return requestOf(jobInputs());
    } catch (const std::invalid_argument &e) {
        // A segment cell whose text is none of its box's captions: no voice
        // to ask the services for.
        std::cerr << "job not started: " << e.what() << std::endl;
        statusbar->showMessage(windowUnforeseenFailureText());
        return std::nullopt;
    }
}

// The callbacks set here run on the job's thread. They therefore emit signals or write to the
// standard streams and leave the widgets alone.
jobs::JobContext MyMainWindow::jobContext(const std::shared_ptr<core::CancelFlag> &cancel,
                                          const QStringList &dictionaryNotices) {
    // Copied, so that the job's thread does not read the member.
    const double scale = pauseScale;
    jobs::JobContext ctx;
    ctx.settings = settings_.services;
    ctx.media.work = core::WorkLayout(core::workPath());
    ctx.media.runner = &runner;
    ctx.media.progress = &progress;
    // The wait goes through the cancel flag instead of a plain sleep. With a scale of 0.5 a pause
    // of 3 seconds takes 1.5. The shared pointer in the closure keeps the flag alive.
    ctx.media.sleep = [cancel, scale](double s) { cancel->sleep(s * scale); };
    ctx.media.showLength = [this](const QString &length) {
        emit _signal7(windowSuggestedLengthText(length));
    };
    ctx.media.showStage = [this](const core::StageReport &stage) {
        emit jobStage(windowText(stage));
    };
    ctx.play = [this](const QString &path) { emit _signal3(path); };
    ctx.showStatus = [this, dictionaryNotices](const jobs::DoneNotice &notice) {
        // The dictionary's notices go into the same message as the result, since a second message
        // would replace the first.
        emit jobStatus(QStringList(QStringList{windowText(notice)} + dictionaryNotices).join("；"));
    };
    // A bare pointer: the closure that startJob gives the thread holds the shared pointer that
    // keeps the flag alive as long as the job runs.
    ctx.cancel = cancel.get();
    ctx.diagnostic = [](const QString &line) { std::cout << line.toStdString() << std::endl; };
    ctx.log = [](const std::string &line) { std::cerr << line << std::endl; };
    ctx.speechCache = speechCache_.get();
    ctx.paces = &paces_;
    return ctx;
}

// Returns true only when a new thread was started. A press during a job stops that job if it comes
// from the button that started it, and otherwise does nothing. The job given runs on the new
// thread, so it must carry copies of what it needs and not read widgets.
bool MyMainWindow::startJob(const Job &job, QPushButton *button,
                            const QList<tts::Provider> &speaking) {
    // While a job runs, the button that started it reads 停止 and stops it.
    if (jobRunning_) {
        if (button == runningButton_)
            stopRunningJob();
        return false;
    }
    // Said before anything is touched; the job checks again before its
    // first request.
    try {
        // Checks the services this job will speak with and no others; a merge passes an empty
        // list.
        jobs::requireServiceSettings(settings_.services, speaking);
    } catch (const core::JobFailure &e) {
        statusbar->showMessage(windowText(e));
        return false;
    }
    // A new flag for every job, so a stop asked of an earlier one does not carry over.
    jobCancel_ = std::make_shared<core::CancelFlag>();
    // The dictionary as it is now, edited in the dialog or by hand; what it
    // skipped follows how the job ended.
    const QString dictionary = config::pronunciationsFilePath();
    const config::LoadedPronunciations words = config::loadPronunciations(dictionary);
    const jobs::SpeechMaking making{words.words, settings_.loudness};
    jobs::JobContext ctx = jobContext(jobCancel_, windowDictionaryNotices(dictionary, words));
    ctx.services = speaking;
    const std::shared_ptr<core::CancelFlag> cancel = jobCancel_;
    // Set before setInputsEnabled(false), which locks the inputs and then enables the running
    // button again. The caption is kept for jobEnded to restore and for the question asked on
    // closing.
    runningButton_ = button;
    runningCaption_ = button->text();
    button->setText(kStop);
    jobRunning_ = true;
    setInputsEnabled(false);
    // The outcome, the stage and the clock are reset before the first showJobStage, which reads
    // all three; an outcome left from the last job would keep it silent.
    jobOutcomeKnown_ = false;
    stage_.clear();
    jobClock_.start();
    showJobStage();
    stageTimer_->start();
    thread = QThread::create([this, job, ctx, making, cancel] {
        // runJob gives back how the job ended. An outcome without text emits nothing, so the
        // status the job itself reported stays in place.
        const jobs::JobOutcome outcome =
            jobs::runJob([&] { return job(ctx, making); }, *cancel, ctx.settings, ctx.log);
        // A stopped job may have started ffmpeg after the window killed the
        // runs it knew of.
        if (outcome.end == jobs::JobOutcome::End::Stopped)
            runner.killffmpeg();
        else if (const QString said = windowText(outcome); !said.isEmpty())
            emit jobStatus(said);
    });
    // finished is emitted on the job's thread and queued like the job's other signals, so progress
    // and status sent earlier are handled before jobEnded runs.
    connect(thread, &QThread::finished, this, &MyMainWindow::jobEnded);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return true;
}

// Returns without waiting: the inputs stay locked until jobEnded. The player is stopped too, as a
// preview may already be sounding while its job is still running.
void MyMainWindow::stopRunningJob() {
    jobCancel_->cancel();
    runner.killffmpeg();
    if (player)
        player->stop();
}

void MyMainWindow::showJobStage() {
    if (jobOutcomeKnown_)
        return;
    // 125000 ms gives "02:05". Minutes run on past 59, so 3900000 ms gives "65:00".
    const auto clock = [](qint64 ms) {
        const qint64 s = ms / 1000;
        return QString("%1:%2").arg(s / 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
    };
    const qint64 elapsed = jobClock_.elapsed();
    QString text =
        (stage_.isEmpty() ? QStringLiteral("正在准备") : stage_) + "，已用 " + clock(elapsed);
    // Once synthesis is under way the share of the bar done so far is a fair
    // measure of what is left.
    const int done = progressBar->value();
    // The time left assumes that the rest goes at the pace so far. With the bar at a quarter of
    // kDone after 20 seconds, three times as much remains, so it says 01:00. The first three
    // seconds give no estimate, being too short to judge by.
    if (done > core::progressplan::kSynthesisFrom && done < core::progressplan::kDone &&
        elapsed > 3000)
        text += "，预计还需 " + clock(elapsed * (core::progressplan::kDone - done) / done);
    statusbar->showMessage(text);
}

void MyMainWindow::jobEnded() {
    // Closes the question about stopping the job, which has no object once the job has ended.
    if (closeQuestion_)
        closeQuestion_->reject();
    stageTimer_->stop();
    // A stop outranks everything else, then comes an outcome already shown. With neither, the
    // message is still the stage line with its clock, and it is cleared.
    const bool stopped = jobCancel_->cancelled();
    if (stopped)
        statusbar->showMessage(QStringLiteral("已停止"));
    else if (!jobOutcomeKnown_)
        statusbar->clearMessage();
    // A bar left part-way would look like a job still running.
    if (stopped || progressBar->value() != core::progressplan::kDone)
        progressBar->setValue(core::progressplan::kStarted);
    runningButton_->setText(runningCaption_);
    // The order counts. While runningButton_ is set, updatePreviewButton may return early, and
    // while jobRunning_ is true, updatePitchBox keeps the pitch box off; both have to be reset
    // before the calls below.
    runningButton_ = nullptr;
    jobRunning_ = false;
    setInputsEnabled(true);
    updatePreviewButton();
}

// textEdit is not in the list: a job works from the copy of the text taken when it started, so the
// user can write on meanwhile.
void MyMainWindow::setInputsEnabled(bool enabled) {
    for (QWidget *w : QList<QWidget *>{
             pushButton, pushButton_4, pushButton_9, pushButton_12, pushButton_2, pushButton_13,
             pushButton_5, comboBox, comboBox_2, tableWidget, pushButton_3, pushButton_10,
             pushButton_14, exportButton, openProjectButton, importTableButton})
        w->setEnabled(enabled);
    // The running job's own button stays pressable: it stops the job.
    if (runningButton_)
        runningButton_->setEnabled(true);
    // The pitch box is left out of the list because it depends on the voice as well as on the job.
    updatePitchBox();
    // The loop has just enabled 移除 with the rest; without music there is nothing to remove, so it
    // is switched off again.
    if (enabled)
        pushButton_14->setEnabled(!label_3->text().isEmpty());
}

// While a preview is being made the caption belongs to startJob and jobEnded, and a report from
// the player must not change it.
void MyMainWindow::updatePreviewButton() {
    if (runningButton_ == pushButton)
        return;
    const bool playing = player && player->isPlaying();
    pushButton->setText(playing ? kStop : QStringLiteral("朗读文本"));
}

// A voice for which windowPitchTip has something to say gets its pitch box switched off, with that
// text as the tooltip. For other voices the tip is empty and the box is off only during a job.
void MyMainWindow::updatePitchBox() {
    const QString tip = windowPitchTip(comboBox->currentText());
    comboBox_3->setEnabled(tip.isEmpty() && !jobRunning_);
    comboBox_3->setToolTip(tip);
}

void MyMainWindow::editPronunciations() {
    const QString path = config::pronunciationsFilePath();
    const config::LoadedPronunciations words = config::loadPronunciations(path);
    QString notice = windowDictionaryNotices(path, words).join("；");
    // The warning that saving drops the skipped lines is added only when the file could be read.
    if (words.readable && !notice.isEmpty())
        notice += "，保存时将删除这些行";
    // open() returns at once, so the dialog has to outlive this function; it is made on the heap
    // and deletes itself when closed.
    auto *dialog = new PronunciationDialog(path, words.words.entries(), notice, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void MyMainWindow::starting() {
    jobs::SaveRequest asked;
    // During a job the press means stop or nothing. Reading the inputs and the question about a
    // long save are then skipped, and startJob returns before it uses the empty request.
    if (!jobRunning_) {
        const std::optional<jobs::SaveRequest> request = requestOfWindow(&jobs::saveRequestOf);
        if (!request)
            return;
        asked = *request;
        const std::optional<jobs::LongSynthesis> longSave = jobs::longSynthesis(asked);
        if (longSave && !confirmLongSave(windowText(*longSave)))
            return;
    }
    const media::MixLevels mix = settings_.mix;
    // Shared between the closure, which fills it on the job's thread, and the handler below, which
    // reads it on the GUI thread. If mainx throws it stays empty, and lastSave_ keeps the earlier
    // save.
    const auto made = std::make_shared<std::optional<jobs::SaveResult>>();
    const bool started = startJob(
        [asked, mix, made](const jobs::JobContext &ctx, const jobs::SpeechMaking &making) {
            // What a lambda captures by value is const inside it, so the request is completed in a
            // copy.
            jobs::SaveRequest request = asked;
            request.mix = mix;
            request.making = making;
            *made = jobs::mainx(ctx, request);
            return made->value().warning;
        },
        pushButton_4, jobs::servicesOf(asked));
    // The save's files, for 导出… and the style dialog, once its thread has ended.
    if (started)
        connect(thread, &QThread::finished, this, [this, made] {
            if (*made)
                lastSave_ = *made;
        });
}
// The button has three meanings: it stops a preview that is playing, stops the job that is making
// one (through startJob), or starts a new one. The player is looked at only when no job runs.
void MyMainWindow::starting2() {
    // After a preview, its 停止 stops the playing.
    if (!jobRunning_ && player && player->isPlaying()) {
        player->stop();
        return;
    }
    jobs::PreviewRequest asked;
    if (!jobRunning_) {
        const std::optional<jobs::PreviewRequest> request =
            requestOfWindow(&jobs::previewRequestOf);
        if (!request)
            return;
        asked = *request;
    }
    startJob(
        [asked](const jobs::JobContext &ctx, const jobs::SpeechMaking &making) {
            jobs::PreviewRequest request = asked;
            request.making = making;
            jobs::langdu(ctx, request);
            return jobs::JobWarning();
        },
        pushButton, jobs::servicesOf(asked));
}
void MyMainWindow::starting3() {
    // Checked only when no job runs; otherwise the message would take the place of the stop that
    // the press asks for.
    if (!jobRunning_ && !videoChosen() && !background_.chosen()) {
        statusbar->showMessage(QStringLiteral(
            "还没有选择画面：请点击“添加视频”选择一个视频，或点击“背景”选择一张图片或一种颜色"));
        return;
    }
    const jobs::JobInputs inputs = jobInputs();
    jobs::MergeRequest request;
    request.videoPath = inputs.videoPath;
    request.background = inputs.background;
    request.fit = settings_.videoFit;
    request.style = settings_.subtitles;
    request.loudness = settings_.loudness;
    // No services are named, so a merge starts even when the settings for speech are incomplete.
    startJob(
        [request](const jobs::JobContext &ctx, const jobs::SpeechMaking &) {
            // The window merges the newest speech of 语音 with its subtitles,
            // as they stand when the job begins.
            jobs::MergeRequest newest = request;
            const jobs::MergeSources sources = jobs::pickMergeSources(ctx.media.work.speech());
            newest.speech = sources.speech;
            newest.subtitles = sources.subtitles;
            jobs::mergevsa(ctx, newest);
            return jobs::JobWarning();
        },
        pushButton_9, {});
}

// The widgets are hidden, not emptied, so text and table both survive a switch and come back as
// they were.
void MyMainWindow::modechange() {
    const QList<QWidget *> singleTextWidgets{textEdit, comboBox, comboBox_2, comboBox_3,
                                             label_2,  label_6,  label};
    if (ifmode == "1") {
        for (QWidget *w : singleTextWidgets)
            w->hide();
        for (QWidget *w : tableWidgets())
            w->show();
        pushButton_12->show();
        setSegmentHeaders(tableWidget);
        ifmode = QStringLiteral("2");
    } else {
        for (QWidget *w : singleTextWidgets)
            w->show();
        for (QWidget *w : tableWidgets())
            w->hide();
        ifmode = QStringLiteral("1");
    }
    draft_->changed();
}

// rownum is the row count to set: at 2, a press makes it 3 and the new row is the last one.
void MyMainWindow::addrow() {
    ++rownum;
    tableWidget->setRowCount(rownum);
    addSegmentBoxes(tableWidget);
    watchTableBoxes();
    draft_->changed();
}

bool MyMainWindow::importTextFile(const QString &path) {
    const config::TextFile file = config::readTextFile(path);
    // A file that cannot be read leaves the text and the remembered name as they were.
    if (!file.ok()) {
        statusbar->showMessage(windowText(file, path));
        return false;
    }
    textEdit->setText(file.text);
    // The name without its last suffix: "story.one.txt" gives "story.one". exportSpeech passes it
    // on, together with the imported text, when it proposes a file name.
    importedName_ = QFileInfo(path).completeBaseName();
    importedText_ = file.text;
    // An earlier import's complaint no longer holds.
    statusbar->showMessage("已导入 " + QFileInfo(path).fileName());
    return true;
}

void MyMainWindow::get_txt() {
    const QString path = chooseFileOf("text", QStringLiteral("txt文件 (*.txt);;所有文件 (*)"));
    if (!path.isEmpty())
        importTextFile(path);
}

// kind is the key under which the last folder is remembered, such as "text" or "music", so every
// kind of file has a starting folder of its own. A cancelled dialog returns an empty path and
// changes nothing.
QString MyMainWindow::chooseFileOf(const QString &kind, const QString &filter) {
    const QString path = chooseFile(kChooseCaption, filter, startFolder(kind));
    if (!path.isEmpty())
        rememberFolder(kind, path);
    return path;
}

QString MyMainWindow::startFolder(const QString &kind) const {
    const QString last = settings_.lastFolders.value(kind);
    // A remembered folder that has since been removed gives way to the home folder.
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

void MyMainWindow::rememberFolder(const QString &kind, const QString &chosen) {
    const QString folder = QFileInfo(chosen).absolutePath();
    // The same folder again needs no write to the settings file.
    if (settings_.lastFolders.value(kind) == folder)
        return;
    // Stored in memory first, so the next dialog starts there even if the settings file cannot be
    // written.
    settings_.lastFolders.insert(kind, folder);
    if (!config::saveLastFolder(kind, folder))
        statusbar->showMessage("无法把所选的文件夹写入设置文件：请检查设置文件的权限");
}

void MyMainWindow::clear_txt() {
    // Through a cursor, so that Ctrl+Z brings the text back.
    QTextCursor cursor(textEdit->document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
}

void MyMainWindow::openpath() {
    // The work folder, where 语音 and 视频 lie side by side.
    const QString folder = core::WorkLayout(core::workPath()).root();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        statusbar->showMessage("无法打开文件夹 " + folder + "：没有可用的文件管理器");
}

QString MyMainWindow::savedSpeech() const {
    // A save of this window whose files are gone (removed by hand) gives way
    // to what 语音 holds.
    if (lastSave_ && QFileInfo(lastSave_->speech).isFile())
        return lastSave_->speech;
    return jobs::newestSpeech(core::WorkLayout(core::workPath()));
}

void MyMainWindow::exportSpeech() {
    const jobs::ExportRequest request =
        jobs::exportOf(core::WorkLayout(core::workPath()), savedSpeech());
    // Checked before the dialog, so the user is not asked for a name when there is nothing to
    // export.
    if (request.speech.isEmpty()) {
        statusbar->showMessage(windowText(core::FailureKind::NoSpeechToMerge));
        return;
    }
    const QString chosen =
        chooseExportPath(startFolder("export") + "/" +
                         jobs::proposedExportName(request, importedName_, importedText_) + ".mp3");
    if (chosen.isEmpty())
        return;
    // Remembered before the export runs, so another try after a failure starts in the same folder.
    rememberFolder("export", chosen);
    try {
        // Runs on the GUI thread and not as a job, so confirmReplace can open its message box from
        // within the export.
        statusbar->showMessage(windowText(jobs::exportSpeech(request, chosen, confirmReplace)));
    } catch (const core::JobFailure &e) {
        statusbar->showMessage(windowText(e));
    }
}

void MyMainWindow::open_url() {
    const QUrl page(settings_.moreSoftwareUrl);
    // An address entered without its scheme still parses as a valid relative URL, hence the second
    // test.
    if (!page.isValid() || page.scheme().isEmpty())
        statusbar->showMessage(QStringLiteral("无法打开网页：请检查设置中的 more_software_url"));
    else if (!QDesktopServices::openUrl(page))
        statusbar->showMessage("无法打开网页：没有可用的浏览器（" + page.toString() + "）");
}

void MyMainWindow::zhuanqian_btn() {
    promotionWindow()->show();
}

void MyMainWindow::get_music() {
    // A cancelled dialog keeps the earlier choice; 移除 clears it.
    const QString path = chooseFileOf("music", QStringLiteral("mp3文件 (*.mp3);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    // The label is also where the path is kept: jobInputs reads the music from it.
    label_3->setText(path);
    pushButton_14->setEnabled(true);
    draft_->changed();
}

void MyMainWindow::setMusicBelowVoice(int db) {
    // Takes effect for the next save even when writing the file fails; a running save has its own
    // copy of the levels.
    settings_.mix.belowVoiceDb = db;
    if (!config::saveMusicBelowVoice(db))
        statusbar->showMessage("无法把音量写入设置文件：请检查设置文件的权限");
}

void MyMainWindow::get_video() {
    const QString path = chooseFileOf("video", QStringLiteral("mp4文件 (*.mp4);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    showVideo(path);
    // One picture at a time: the video replaces a background.
    setBackground({});
    draft_->changed();
}

// "1080×1920" splits at the × into 1080 and 1920. A part that is missing or not a number counts as
// 0.
QSize MyMainWindow::backgroundSize() const {
    const QStringList sides = sizeChoices->checkedAction()->text().split(QChar(0xD7));
    return QSize(sides.value(0).toInt(), sides.value(1).toInt());
}

// Sets, replaces or, given an empty choice, clears the background. A picture goes before a colour
// if both are given. The button shows a shortened file name, and its tooltip the picture's full
// path.
void MyMainWindow::setBackground(const jobs::BackgroundChoice &choice) {
    background_ = choice;
    if (!choice.picture.isEmpty())
        backgroundButton->setText(
            "背景：" + backgroundButton->fontMetrics().elidedText(
                           QFileInfo(choice.picture).fileName(), Qt::ElideMiddle, kNameWidth));
    else if (!choice.colour.isEmpty())
        backgroundButton->setText("背景：" + choice.colour);
    else
        backgroundButton->setText(QStringLiteral("背景"));
    backgroundButton->setToolTip(choice.picture);
    // A background is used without a video: choosing one takes the video away.
    if (choice.chosen())
        showVideo(QString());
    draft_->changed();
}

void MyMainWindow::chooseBackgroundPicture() {
    const QString path = chooseFileOf("picture", QStringLiteral("图片 (*.png *.jpg *.jpeg)"));
    // Picture, colour and size, in that order. The size stays empty here because it is taken from
    // the menu when a request is made.
    if (!path.isEmpty())
        setBackground({path, QString(), {}});
}

void MyMainWindow::chooseBackgroundColour() {
    const QColor current(background_.colour.isEmpty() ? QStringLiteral("#1E3A5F")
                                                      : background_.colour);
    const QColor chosen = chooseColour(current);
    // An invalid colour means the dialog was cancelled, and the earlier background stays. name()
    // gives lower case, so "#1e3a5f" is stored as "#1E3A5F".
    if (chosen.isValid())
        setBackground({QString(), chosen.name().toUpper(), {}});
}

void MyMainWindow::editSubtitleStyle() {
    jobs::FrameRequest frame;
    // The test for a file rules out both the caption shown while no video is chosen and a video
    // that has since been removed.
    if (QFileInfo(label_8->text()).isFile())
        frame.videoPath = label_8->text();
    frame.background = background_;
    frame.background.size = backgroundSize();
    // With neither video nor background the style is shown on a plain dark grey.
    if (frame.videoPath.isEmpty() && !frame.background.chosen())
        frame.background.colour = QStringLiteral("#202020");
    // The subtitles the merge would burn in, or a line to see the style by
    // before any save.
    QList<media::AssCue> cues;
    // Having no subtitles yet is no error here: the failure is dropped, the list stays empty and
    // the sample line below is used.
    try {
        cues = jobs::readCuesOf(
            lastSave_ && QFileInfo(lastSave_->subtitles).isFile()
                ? lastSave_->subtitles
                : jobs::pickMergeSources(core::WorkLayout(core::workPath()).speech()).subtitles);
    } catch (const core::JobFailure &) {
    }
    if (cues.isEmpty())
        cues = {{0, 1, QStringLiteral("字幕样式预览：保存语音后这里显示最长的一条字幕")}};
    frame.cues = jobs::longestCueThroughout(cues);
    frame.fit = settings_.videoFit;
    auto *dialog = new SubtitleStyleDialog(settings_.subtitles, frame, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // Updates the window's copy, which starting3 takes for the next merge; a merge already
        // running keeps the style it began with.
        settings_.subtitles = dialog->style();
        statusbar->showMessage(QStringLiteral("已保存字幕样式"));
    });
    dialog->open();
}

void MyMainWindow::playmp3(const QString &path) {
    // What the player says is how the preview ended: the job's end keeps it.
    jobOutcomeKnown_ = true;
    // When no player could be made, previewPlayer has already shown the reason.
    if (!previewPlayer())
        return;
    // The file is played even when the player says it cannot be heard; the answer only decides
    // which message is shown.
    const QString silent = player->cannotBeHeard();
    player->play(path);
    statusbar->showMessage(silent.isEmpty() ? QStringLiteral("正在朗读…")
                                            : "无法朗读：没有可用的音频输出（" + silent + "）");
}

// The label doubles as the store of the video's path. No video is shown as the caption kNoVideo,
// which videoChosen() has to tell apart from a path.
void MyMainWindow::showVideo(const QString &path) {
    label_8->setText(path.isEmpty() ? kNoVideo : path);
}

bool MyMainWindow::videoChosen() const {
    return !label_8->text().isEmpty() && label_8->text() != kNoVideo;
}

void MyMainWindow::closeEvent(QCloseEvent *event) {
    if (jobRunning_) {
        // The name of the running job is its button's caption from before it changed to 停止. A
        // refusal, or a job that ends while the question is open, keeps the window open.
        if (!confirmClose(runningCaption_)) {
            event->ignore();
            return;
        }
        // As 停止 stops it: the earlier save is put back before the program ends.
        stopRunningJob();
    }
    QMainWindow::closeEvent(event);
}

void MyMainWindow::editSettings() {
    auto *dialog = new SettingsDialog(settings_.services, settings_.moreSoftwareUrl, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The parts this dialog deals with are taken over one by one; the music level, the subtitle
    // style and the last folders keep the values the window holds.
    connect(dialog, &QDialog::accepted, this, [this] {
        // As the file (and the environment) now give them.
        const config::AppSettings now = config::loadSettings();
        settings_.services = now.services;
        // Jobs share paces_ by pointer, so new limits also reach one that is running, although it
        // keeps its own copy of the service settings.
        paces_.setLimits(settings_.services);
        settings_.moreSoftwareUrl = now.moreSoftwareUrl;
        settings_.missing = now.missing;
        statusbar->showMessage(now.missing.isEmpty()
                                   ? QStringLiteral("已保存设置")
                                   : "已保存设置；" +
                                         windowMissingSettingsText(now.missing, now.filePath));
    });
    dialog->open();
}

// The menu places the choice, and the group makes it exclusive with the other sizes.
QAction *MyMainWindow::addSizeChoice(const QString &text) {
    QAction *choice = sizeMenu_->addAction(text);
    choice->setCheckable(true);
    sizeChoices->addAction(choice);
    return choice;
}

// One list for insideui and modechange, so a widget added here is hidden at the start and switched
// with the table.
QList<QWidget *> MyMainWindow::tableWidgets() const {
    return {tableWidget, label_10, pushButton_13, importTableButton, exportTableButton};
}

} // namespace talvorin::app
