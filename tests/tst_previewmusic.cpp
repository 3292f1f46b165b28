// The read-aloud preview and background music, end to end through the local
// speech service, ffmpeg and the window's media player.
#include "jobfailure.h"
#include "jobharness.h"
#include "lentime.h"
#include "mainwindow.h"
#include "mediameasure.h"
#include "musicmix.h"
#include "previewjob.h"
#include "savejob.h"
#include "servicetestcase.h"
#include "speechdfixture.h"

#include <QMediaPlayer>
#include <QMediaPlaylist>
#include <QProcess>
#include <QtTest>

Q_DECLARE_METATYPE(FailureKind)

namespace {

QString textWithBreakAfter(int length, int breakAt) {
    QString text;
    for (int i = 0; i < length; ++i)
        text += i == breakAt ? QString("\n") : QString(i % 8 == 7 ? "，" : "声");
    return text;
}

int channels(const QString &path) {
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                            "stream=channels", "-of", "csv=p=0", path});
    probe.waitForFinished();
    return probe.readAllStandardOutput().trimmed().toInt();
}

bool makeTone(const QString &path, double seconds) {
    return QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                        "sine=frequency=440:sample_rate=44100", "-t",
                                        QString::number(seconds), "-ac", "2", path}) == 0;
}

} // namespace

class PreviewMusicTest : public ServiceTestCase {
    Q_OBJECT
private slots:
    void previewSpeaksOnlyTheFirstChunk();
    void previewPlaysInTheWindow();
    void playerThatCannotLoadIsShown();
    void failedPreviewLeavesNothingInItsName_data();
    void failedPreviewLeavesNothingInItsName();
    void mixArgumentsLoopTheMusic_data();
    void mixArgumentsLoopTheMusic();
    void saveWithMusic_data();
    void saveWithMusic();
    void musicLevelAndFadeOut();
    void badMusicKeepsTheSpeech_data();
    void badMusicKeepsTheSpeech();
    void stopDuringTheMixKeepsTheEarlierSave();
};

void PreviewMusicTest::previewSpeaksOnlyTheFirstChunk() {
    const QString text = textWithBreakAfter(200, 60);
    JobHarness harness(service_->settings());
    langdu(harness.context(),
           {text, "萱萱-女声", "正常-2级", "高", InputMode::SingleText, {}, "", ""});

    QCOMPARE(harness.progressValues(), (QList<int>{0, 5, 10, 60, 90, 100}));
    QCOMPARE(harness.played().size(), 1);
    const QString played = harness.played().first();
    QVERIFY(played.startsWith(work_->path("cache1/")));
    QVERIFY(QFile::exists(played));
    const QString stem = QFileInfo(played).completeBaseName();
    QCOMPARE(filesIn(work_->path("语音"), ""), (QStringList{stem + ".ass", stem + ".srt"}));
    QVERIFY(filesIn(work_->path("cache"), "").isEmpty());
    const QList<QJsonObject> log = service_->requests();
    QCOMPARE(QUrl::fromPercentEncoding(log.last()
                                           .value("body")
                                           .toString()
                                           .section('&', 0, 0)
                                           .mid(4)
                                           .replace('+', ' ')
                                           .toUtf8()),
             text.left(61));

    // The subtitles cover the whole text: its last piece is the last cue.
    QFile ass(work_->path("语音/" + stem + ".ass"));
    QVERIFY(ass.open(QIODevice::ReadOnly));
    const QString lastCue = QString::fromUtf8(ass.readAll()).trimmed().section('\n', -1);
    QVERIFY2(lastCue.endsWith(text.section("，", -1).right(5)), qPrintable(lastCue));

    const double preview = getLenTime(played);
    mainx(harness.context(),
          {text, "萱萱-女声", "正常-2级", "高", InputMode::SingleText, {}, "", ""});
    const double full =
        getLenTime(work_->path("语音/" + filesIn(work_->path("语音"), ".mp3").first()));
    QVERIFY2(preview < 0.5 * full, qPrintable(QString("%1 s vs %2 s").arg(preview).arg(full)));
}

void PreviewMusicTest::previewPlaysInTheWindow() {
    AppSettings settings;
    settings.services = service_->settings();
    MyMainWindow window(settings);
    window.textEdit->setText("预览要真的发出声音，播放器的位置要向前走。");
    window.comboBox->setCurrentText("冬冬-男声");
    QSignalSpy progress(&window, &MyMainWindow::_signal1);
    window.pushButton->click();
    QCOMPARE(window.pushButton->text(), QString("停止"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.jobRunning(), 60000);
    QCOMPARE(progress.last().first().toString(), QString("100"));

    QVERIFY(window.previewPlayer());
    const auto *player = window.previewPlayer()->findChild<QMediaPlayer *>();
    const auto *playlist = window.previewPlayer()->findChild<QMediaPlaylist *>();
    QVERIFY(player && playlist);
    QCOMPARE(playlist->mediaCount(), 1);
    QVERIFY(
        playlist->currentMedia().request().url().toLocalFile().startsWith(work_->path("cache1/")));
    QTRY_VERIFY_WITH_TIMEOUT(
        player->mediaStatus() == QMediaPlayer::EndOfMedia ||
            (player->state() == QMediaPlayer::PlayingState && player->position() > 0),
        15000);
    QCOMPARE(player->volume(), 80);
    QCOMPARE(player->error(), QMediaPlayer::NoError);
}

// The player is a plugin: without it the window says so and plays nothing.
void PreviewMusicTest::playerThatCannotLoadIsShown() {
    MyMainWindow window{AppSettings{}};
    window.playerFolder = work_->path("no-such-folder");
    window.playmp3(work_->path("system/1s.mp3"));
    QVERIFY(!window.previewPlayer());
    QVERIFY2(window.statusbar->currentMessage().startsWith("无法朗读：找不到播放组件（"),
             qPrintable(window.statusbar->currentMessage()));
    QCOMPARE(window.pushButton->text(), QString("朗读文本"));
}

void PreviewMusicTest::failedPreviewLeavesNothingInItsName_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ffmpeg");
    QTest::addColumn<FailureKind>("kind");
    QTest::newRow("empty editor") << "" << true << FailureKind::NothingToSay;
    QTest::newRow("only separators") << "，。！？ \n" << true << FailureKind::NothingToSay;
    QTest::newRow("no ffmpeg") << "预览需要转换字幕。" << false << FailureKind::FfmpegMissing;
}

// A failed preview plays nothing, and 语音 keeps only what was there before:
// no MP3 without its ASS, no stray SRT.
void PreviewMusicTest::failedPreviewLeavesNothingInItsName() {
    QFETCH(QString, text);
    QFETCH(bool, ffmpeg);
    QFETCH(FailureKind, kind);
    QVERIFY(QDir().mkpath(work_->path("语音")));
    writeFile(work_->path("语音/1700000000000.ass"), "[Script Info]\n");
    const ScopedEnv path("PATH", ffmpeg ? qgetenv("PATH") : work_->path("system").toLocal8Bit());
    JobHarness harness(service_->settings());
    try {
        langdu(harness.context(),
               {text, "静静-女声", "正常-2级", "正常", InputMode::SingleText, {}, "", ""});
        QFAIL("the preview succeeded");
    } catch (const JobFailure &e) {
        QCOMPARE(e.kind(), kind);
    }
    QVERIFY(harness.played().isEmpty());
    QCOMPARE(filesIn(work_->path("语音"), ""), QStringList{"1700000000000.ass"});
}

void PreviewMusicTest::mixArgumentsLoopTheMusic_data() {
    QTest::addColumn<int>("volume");
    QTest::addColumn<double>("fadeIn");
    QTest::addColumn<double>("fadeOut");
    QTest::addColumn<QString>("graph");
    QTest::newRow("full level, no fades")
        << 100 << 0.0 << 0.0 << "[0:a] [1:a]amerge=inputs=2[aout]";
    QTest::newRow("30 %, fades in and out")
        << 30 << 2.0 << 3.0
        << "[1:a]volume=0.30,afade=t=in:st=0:d=2.000,afade=t=out:st=7.000:d=3.000[music];"
           "[0:a] [music]amerge=inputs=2[aout]";
    QTest::newRow("fade-out longer than the speech")
        << 100 << 0.0 << 15.0
        << "[1:a]afade=t=out:st=0.000:d=10.000[music];[0:a] [music]amerge=inputs=2[aout]";
}

void PreviewMusicTest::mixArgumentsLoopTheMusic() {
    QFETCH(int, volume);
    QFETCH(double, fadeIn);
    QFETCH(double, fadeOut);
    QFETCH(QString, graph);
    QCOMPARE(
        mixArguments("cache1/1.mp3", "/音乐/a b'\".mp3", {volume, fadeIn, fadeOut}, 10.0),
        (QStringList{"-i", "cache1/1.mp3", "-stream_loop", "-1", "-i", "/音乐/a b'\".mp3",
                     "-filter_complex", graph, "-map", "[aout]", "-ac", "2", "mix_amerge.mp3"}));
}

void PreviewMusicTest::saveWithMusic_data() {
    QTest::addColumn<double>("musicSeconds");
    QTest::newRow("music longer than the speech") << 60.0;
    QTest::newRow("music shorter than the speech") << 1.5;
}

void PreviewMusicTest::saveWithMusic() {
    QFETCH(double, musicSeconds);
    const QString music = work_->path("背景 '音乐\".mp3");
    QVERIFY(makeTone(music, musicSeconds));
    // A stale mix from an earlier run must never end up in 语音.
    QVERIFY(QFile::copy(work_->path("system/3s.mp3"), work_->path("mix_amerge.mp3")));
    JobHarness harness(service_->settings());
    mainx(harness.context(), {"背景音乐放在语音下面，语音不能被截短，音乐不够长就循环。",
                              "磊磊-男声",
                              "正常-2级",
                              "正常",
                              InputMode::SingleText,
                              {},
                              music,
                              ""});

    QCOMPARE(harness.progressValues().mid(harness.progressValues().size() - 3),
             (QList<int>{90, 95, 100}));
    const QStringList mp3s = filesIn(work_->path("语音"), ".mp3");
    QCOMPARE(mp3s.size(), 1);
    const QString mixed = work_->path("语音/" + mp3s[0]);
    const QString speech = work_->path("cache1/" + mp3s[0]);
    QVERIFY(QFile::exists(speech));
    QCOMPARE(channels(mixed), 2);
    const double speechSeconds = getLenTime(speech);
    QVERIFY(speechSeconds > musicSeconds || musicSeconds > 10);
    QVERIFY2(qAbs(getLenTime(mixed) - speechSeconds) <= 0.100,
             qPrintable(QString("%1 vs %2").arg(getLenTime(mixed)).arg(speechSeconds)));
    QVERIFY(!QFile::exists(work_->path("mix_amerge.mp3")));
    QCOMPARE(filesIn(work_->path("语音"), ".ass").size(), 1);
}

// The music alone, under eight seconds of silent speech: its level in the mix
// at 30 % against 100 %, and how it fades out at the end.
void PreviewMusicTest::musicLevelAndFadeOut() {
    const QString music = work_->path("music.mp3");
    QVERIFY(makeTone(music, 20));
    const QString silence = work_->path("silence.mp3");
    QVERIFY(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                         "anullsrc=r=24000:cl=mono", "-t", "8", silence}) == 0);
    QVERIFY(QDir().mkpath(work_->path("语音")));
    const auto mixed = [&](const MixLevels &levels) {
        const QString speech = work_->path("语音/1700000000000.mp3");
        QFile::remove(speech);
        QFile::copy(silence, speech);
        JobHarness harness(service_->settings());
        addmusic(harness.context().media, speech, music, levels);
        return decodeMono(speech);
    };
    const QVector<float> full = mixed({100, 0, 0});
    const QVector<float> low = mixed({30, 0, 0});
    const QVector<float> fading = mixed({100, 0, 3});
    const double expected = 20 * std::log10(0.30);
    const double change = rmsDb(low, 2, 4) - rmsDb(full, 2, 4);
    QVERIFY2(qAbs(change - expected) <= 1.0,
             qPrintable(QString("30 %% changed the level by %1 dB").arg(change)));

    const double length = fading.size() / 16000.0;
    QVERIFY(qAbs(length - 8) < 0.2);
    const double middle = rmsDb(fading, 2, 4);
    const double last = rmsDb(fading, length - 0.5, length);
    QVERIFY2(middle - last >= 15,
             qPrintable(QString("middle %1 dB, last half second %2 dB").arg(middle).arg(last)));
    // Before its fade the music is at its full level.
    QVERIFY(qAbs(middle - rmsDb(full, 2, 4)) < 0.5);
}

void PreviewMusicTest::badMusicKeepsTheSpeech_data() {
    QTest::addColumn<QString>("musicName");
    QTest::addColumn<bool>("exists");
    QTest::newRow("no such file") << "不存在.mp3" << false;
    QTest::newRow("not audio") << "文字.mp3" << true;
}

void PreviewMusicTest::badMusicKeepsTheSpeech() {
    QFETCH(QString, musicName);
    QFETCH(bool, exists);
    const QString music = work_->path(musicName);
    // An earlier save, which the new speech replaces.
    QVERIFY(QDir().mkpath(work_->path("语音")));
    writeFile(work_->path("语音/1700000000000.ass"), "[Script Info]\n");
    if (exists)
        writeFile(music, "这不是音乐。\n");
    JobHarness harness(service_->settings());
    // The save comes through with its speech, and says why it has no music.
    const JobResult saved = mainx(harness.context(), {"音乐坏了，语音还在。",
                                                      "静静-女声",
                                                      "正常-2级",
                                                      "正常",
                                                      InputMode::SingleText,
                                                      {},
                                                      music,
                                                      ""});
    QVERIFY(saved.warning);
    QCOMPARE(saved.warning->kind(), FailureKind::MusicUnreadable);
    QCOMPARE(harness.progressValues().last(), 90);
    // The plain speech (one channel, as the service spoke it) stays beside
    // its ASS; nothing is left in cache1.
    const QStringList mp3s = filesIn(work_->path("语音"), ".mp3");
    QCOMPARE(mp3s.size(), 1);
    QCOMPARE(filesIn(work_->path("语音"), ""),
             (QStringList{mp3s[0].chopped(4) + ".ass", mp3s[0], mp3s[0].chopped(4) + ".srt"}));
    QCOMPARE(saved.speech, work_->path("语音/" + mp3s[0]));
    QCOMPARE(saved.srt, work_->path("语音/" + mp3s[0].chopped(4) + ".srt"));
    QCOMPARE(channels(work_->path("语音/" + mp3s[0])), 1);
    QVERIFY(getLenTime(work_->path("语音/" + mp3s[0])) > 1);
    QVERIFY(filesIn(work_->path("cache1"), ".mp3").isEmpty());
    QVERIFY(!QFile::exists(work_->path("mix_amerge.mp3")));
    QVERIFY(!QDir(work_->path("语音.kept")).exists());
}

// A stop while the music is mixed is the user's word: the earlier save comes
// back whole, not the new speech without its music.
void PreviewMusicTest::stopDuringTheMixKeepsTheEarlierSave() {
    const QString music = work_->path("bgm.mp3");
    QVERIFY(makeTone(music, 60));
    QVERIFY(QDir().mkpath(work_->path("语音")));
    writeFile(work_->path("语音/1700000000000.ass"), "[Script Info]\n");
    JobHarness harness(service_->settings());
    harness.onStage = [&harness](const QString &stage) {
        if (stage == "正在混入背景音乐") {
            harness.cancel.cancel();
            harness.runner.killffmpeg();
        }
    };
    try {
        mainx(harness.context(), {"停在配乐的时候。",
                                  "静静-女声",
                                  "正常-2级",
                                  "正常",
                                  InputMode::SingleText,
                                  {},
                                  music,
                                  ""});
        QFAIL("the stopped save went on");
    } catch (const JobFailure &e) {
        QCOMPARE(e.kind(), FailureKind::Cancelled);
    }
    QCOMPARE(filesIn(work_->path("语音"), ""), QStringList{"1700000000000.ass"});
    QVERIFY(!QDir(work_->path("语音.kept")).exists());
}

QTEST_MAIN(PreviewMusicTest)
#include "tst_previewmusic.moc"
