#include "mainwindow.h"

#include "jobfailure.h"
#include "mergejob.h"
#include "previewjob.h"
#include "progressplan.h"
#include "savejob.h"
#include "segmenttable.h"
#include "textimport.h"
#include "workfolders.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>
#include <iostream>

namespace {
const QString kWelcome = QStringLiteral("欢迎使用TalvorinAI语音软件！");
const QString kChooseCaption = QStringLiteral("选择文件");
} // namespace

MyMainWindow::MyMainWindow(const AppSettings &settings)
    : QMainWindow(nullptr), settings_(settings),
      progress([this](const QString &value) { emit _signal1(value); }) {
    setupUi(this);
    connectButtons();
    tableWidget->setColumnWidth(0, 240);
    insideui();
    progress.resetProc(progressplan::kSynthesisFrom);
    progress.resetProc2(progressplan::kMergeFrom);
    ifmode = QStringLiteral("1");
    rownum = 0;
    progressBar->setValue(progressplan::kStarted);
    connect(this, &MyMainWindow::_signal1, this, &MyMainWindow::callback1);
    connect(this, &MyMainWindow::_signal7, label_7, &QLabel::setText);
    connect(this, &MyMainWindow::_signal3, this, &MyMainWindow::playmp3);
    connect(this, &MyMainWindow::jobStatus, statusbar,
            [this](const QString &text) { statusbar->showMessage(text); });

    spinBox->setValue(settings_.mix.volumePercent);
    connect(spinBox, qOverload<int>(&QSpinBox::valueChanged), this, &MyMainWindow::setMusicVolume);

    chooseFile = [this](const QString &caption, const QString &filter) {
        return QFileDialog::getOpenFileName(this, caption, QStringLiteral("./"), filter);
    };
    QStringList notices = settings_.notices;
    if (!settings_.missing.isEmpty())
        notices << "缺少设置：" + settings_.missing.join(", ");
    if (!notices.isEmpty())
        statusbar->showMessage(notices.join("；"));
}

MyMainWindow::~MyMainWindow() {
    stopJobs();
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
    connect(pushButton_12, &QPushButton::clicked, this, &MyMainWindow::modechange); // 模式切换
    connect(pushButton_13, &QPushButton::clicked, this, &MyMainWindow::addrow);     // 增加一行
}

MyWindow2 *MyMainWindow::promotionWindow() {
    // Not needed for the first paint; made when first asked for.
    if (!window2)
        window2 = std::make_unique<MyWindow2>();
    return window2.get();
}

QMediaPlayer *MyMainWindow::previewPlayer() {
    // Loading the media framework costs more than drawing the whole window,
    // so it waits for the first preview.
    if (!player) {
        playlist = new QMediaPlaylist(this);
        player = new QMediaPlayer(this);
        player->setPlaylist(playlist);
        player->setVolume(80);
    }
    return player;
}

void MyMainWindow::insideui() {
    textEdit->setText(kWelcome);
    pushButton_13->hide();
    tableWidget->hide();
}

void MyMainWindow::stopJobs() {
    if (!thread)
        return;
    jobCancel_->cancel();
    runner.killffmpeg();
    thread->wait();
}

void MyMainWindow::callback1(const QString &value) {
    bool ok = false;
    const int number = value.toInt(&ok);
    if (ok && number >= 0 && number <= 100)
        progressBar->setValue(number);
}

JobInputs MyMainWindow::jobInputs() const {
    JobInputs inputs;
    inputs.text = textEdit->toPlainText();
    inputs.voiceLabel = comboBox->currentText();
    inputs.speedLabel = comboBox_2->currentText();
    inputs.pitchLabel = comboBox_3->currentText();
    inputs.mode = ifmode == "2" ? InputMode::Segments : InputMode::SingleText;
    if (inputs.mode == InputMode::Segments)
        inputs.segmentRows = readSegmentTable(tableWidget);
    inputs.musicPath = label_3->text();
    inputs.videoPath = label_8->text();
    return inputs;
}

JobContext MyMainWindow::jobContext(const std::shared_ptr<CancelFlag> &cancel) {
    const double scale = pauseScale;
    MediaContext media{workPath(), &runner, &progress,
                       [cancel, scale](double s) { cancel->sleep(s * scale); },
                       [this](const QString &text) { emit _signal7(text); }};
    return JobContext{settings_.services,
                      media,
                      [this](const QString &path) { emit _signal3(path); },
                      [this](const QString &text) { emit jobStatus(text); },
                      cancel.get(),
                      settings_.mix,
                      settings_.subtitles};
}

QString MyMainWindow::withoutKeys(QString text) const {
    const ServiceSettings &s = settings_.services;
    for (const QString &key : {s.jdAppKey, s.jdSecretKey, s.baiduApiKey, s.baiduSecretKey}) {
        if (!key.isEmpty())
            text.replace(key, QStringLiteral("***"));
    }
    return text;
}

void MyMainWindow::startJob(const Job &job) {
    const JobInputs inputs = jobInputs();
    jobCancel_ = std::make_shared<CancelFlag>();
    const JobContext ctx = jobContext(jobCancel_);
    const std::shared_ptr<CancelFlag> cancel = jobCancel_;
    statusbar->clearMessage();
    setJobButtonsEnabled(false);
    thread = QThread::create([this, job, ctx, inputs, cancel] {
        QString failure;
        try {
            job(ctx, inputs);
        } catch (const JobFailure &e) {
            std::cerr << "job failed: " << e.what() << std::endl;
            failure = e.userMessage();
        } catch (const std::exception &e) {
            std::cerr << "job failed: " << e.what() << std::endl;
            failure = unexpectedFailureMessage();
        }
        // A stopped job may have started ffmpeg after the window killed the
        // runs it knew of.
        if (cancel->cancelled())
            runner.killffmpeg();
        if (!failure.isEmpty())
            emit jobStatus(withoutKeys(failure));
    });
    connect(thread, &QThread::finished, this, &MyMainWindow::jobEnded);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void MyMainWindow::jobEnded() {
    setJobButtonsEnabled(true);
}

void MyMainWindow::setJobButtonsEnabled(bool enabled) {
    pushButton->setEnabled(enabled);
    pushButton_4->setEnabled(enabled);
    pushButton_9->setEnabled(enabled);
}

void MyMainWindow::starting() {
    startJob(mainx);
}
void MyMainWindow::starting2() {
    startJob(langdu);
}
void MyMainWindow::starting3() {
    startJob(mergevsa);
}

void MyMainWindow::modechange() {
    const QList<QWidget *> singleTextWidgets{textEdit, comboBox, comboBox_2, comboBox_3,
                                             label_2,  label_6,  label};
    if (ifmode == "1") {
        for (QWidget *w : singleTextWidgets)
            w->hide();
        tableWidget->show();
        pushButton_12->show();
        pushButton_13->show();
        setSegmentHeaders(tableWidget);
        ifmode = QStringLiteral("2");
    } else {
        textEdit->setText(kWelcome);
        for (QWidget *w : singleTextWidgets)
            w->show();
        tableWidget->hide();
        pushButton_13->hide();
        ifmode = QStringLiteral("1");
    }
}

void MyMainWindow::addrow() {
    ++rownum;
    tableWidget->setRowCount(rownum);
    rebuildSegmentBoxes(tableWidget);
}

bool MyMainWindow::importTextFile(const QString &path) {
    const TextFile file = readTextFile(path);
    if (!file.ok) {
        statusbar->showMessage(file.problem);
        return false;
    }
    textEdit->setText(file.text);
    return true;
}

void MyMainWindow::get_txt() {
    const QString path =
        chooseFile(kChooseCaption, QStringLiteral("txt文件 (*.txt);;所有文件 (*)"));
    if (!path.isEmpty())
        importTextFile(path);
}

void MyMainWindow::clear_txt() {
    textEdit->setText(QString());
}

void MyMainWindow::openpath() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(workFolder(workPath(), "语音")));
}

void MyMainWindow::open_url() {
    QDesktopServices::openUrl(QUrl(settings_.moreSoftwareUrl));
}

void MyMainWindow::zhuanqian_btn() {
    promotionWindow()->show();
}

void MyMainWindow::get_music() {
    label_3->setText(chooseFile(kChooseCaption, QStringLiteral("mp3文件 (*.mp3);;所有文件 (*)")));
}

void MyMainWindow::setMusicVolume(int percent) {
    settings_.mix.volumePercent = percent;
    if (!saveMusicVolume(percent))
        statusbar->showMessage("无法把音量写入设置文件：请检查设置文件的权限");
}

void MyMainWindow::get_video() {
    label_8->setText(chooseFile(kChooseCaption, QStringLiteral("mp4文件 (*.mp4);;所有文件 (*)")));
}

void MyMainWindow::playmp3(const QString &path) {
    QMediaPlayer *player = previewPlayer();
    playlist->addMedia(QUrl::fromLocalFile(path));
    // Earlier previews stay in the playlist; the new one is what was asked for.
    playlist->setCurrentIndex(playlist->mediaCount() - 1);
    player->play();
}
