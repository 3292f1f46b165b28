// The read-aloud preview and background music, end to end through the local
// speech service, ffmpeg and the window's media player.
#include "app/mainwindow.h"
#include "app/windowtext.h"
#include "core/jobfailure.h"
#include "jobs/previewjob.h"
#include "jobs/savejob.h"
#include "media/lentime.h"
#include "media/musicbed.h"
#include "support/jobharness.h"
#include "support/mediameasure.h"
#include "support/servicetestcase.h"
#include "support/speechdfixture.h"
#include "support/subtitlecues.h"

#include <QAudioDeviceInfo>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QMediaPlayer>
#include <QMediaPlaylist>
#include <QProcess>
#include <QtTest>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::config;
using namespace talvorin::jobs;
using namespace talvorin::app;
using namespace talvorin::testsupport;

Q_DECLARE_METATYPE(talvorin::core::FailureKind)
Q_DECLARE_METATYPE(talvorin::media::MixLevels)

namespace {

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString textWithBreakAfter(int length, int breakAt) {
    QString text;
    for (int i = 0; i < length; ++i)
        text += i == breakAt ? QString("\n") : QString(i % 8 == 7 ? "，" : "声");
    return text;
}

// The band of the music's 30 Hz test tone, where the voices have next to nothing.
const QString kToneBand = QStringLiteral("bandpass=f=30:width_type=q:w=4");

bool makeTone(const QString &path, double seconds) {
    return ffmpegFixture(path, {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t",
                                QString::number(seconds), "-ac", "2"});
}

} // namespace

class PreviewMusicTest : public ServiceTestCase {
    Q_OBJECT
private slots:
    // The voice under the music is the scene, not what is tested: a text is
    // synthesised once for the program; the tests that count requests keep
    // no cache.
    void initTestCase() {
        ServiceTestCase::initTestCase();
        JobHarness::shareOneSpeechCache();
    }
    void previewSpeaksOnlyTheFirstChunk();
    void previewPlaysInTheWindow();
    void playerThatCannotLoadIsShown();
    void failedPreviewLeavesNothingInItsName_data();
    void failedPreviewLeavesNothingInItsName();
    void saveWithMusic_data();
    void saveWithMusic();
    void musicLevelAndFadeOut();
    void voiceInBothEars_data();
    void voiceInBothEars();
    void savesPlayAtOneLoudness_data();
    void savesPlayAtOneLoudness();
    void musicDucksUnderTheVoice_data();
    void musicDucksUnderTheVoice();
    void manyPausesKeepTheMusicDucked();
    void badMusicKeepsTheSpeech_data();
    void badMusicKeepsTheSpeech();
    void stopAfterTheSpeechKeepsTheEarlierSave_data();
    void stopAfterTheSpeechKeepsTheEarlierSave();
};

void PreviewMusicTest::previewSpeaksOnlyTheFirstChunk() {
    const QString text = textWithBreakAfter(200, 60);
    JobHarness harness(service_->settings());
    // What is sent is what is tested here.
    harness.speechCache = nullptr;
    harness.preview({text, "萱萱-女声", "正常-2级", "高", InputMode::SingleText, {}, "", "", {}});

    QCOMPARE(harness.progressValues(), (QList<int>{0, 5, 10, 60, 90, 100}));
    QCOMPARE(harness.played().size(), 1);
    const QString played = harness.played().first();
    QVERIFY(played.startsWith(work_->path("cache1/")));
    QVERIFY(QFile::exists(played));
    const QString stem = QFileInfo(played).completeBaseName();
    QCOMPARE(filesIn(work_->path("语音"), ""), (QStringList{stem + ".ass", stem + ".srt"}));
    // Played as published: at a rate every decoder reads alike.
    QCOMPARE(sampleRateOf(played), 22050);
    QVERIFY(decodersAgree(played));
    const QList<QJsonObject> log = service_->requests();
    QCOMPARE(QUrl::fromPercentEncoding(log.last()
                                           .value("body")
                                           .toString()
                                           .section('&', 0, 0)
                                           .mid(4)
                                           .replace('+', ' ')
                                           .toUtf8()),
             text.left(60)); // the first chunk, but for the line break that ends it

    // The subtitles cover the whole text: its last piece is the last cue.
    QFile ass(work_->path("语音/" + stem + ".ass"));
    QVERIFY(ass.open(QIODevice::ReadOnly));
    const QString lastCue = QString::fromUtf8(ass.readAll()).trimmed().section('\n', -1);
    QVERIFY2(lastCue.endsWith(text.section("，", -1).right(5)), qPrintable(lastCue));

    const double preview = getLenTime(played);
    harness.save({text, "萱萱-女声", "正常-2级", "高", InputMode::SingleText, {}, "", "", {}});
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
    // What the preview does, or why it cannot be heard (a machine without
    // a sound card, as most test machines are), stays in the status bar.
    const QString status = window.statusbar->currentMessage();
    if (QAudioDeviceInfo::defaultOutputDevice().isNull())
        QCOMPARE(status, QString("无法朗读：没有可用的音频输出（没有找到声卡或音频服务）"));
    else
        QCOMPARE(status, QString("正在朗读…"));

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
        harness.preview(
            {text, "静静-女声", "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}});
        QFAIL("the preview succeeded");
    } catch (const JobFailure &e) {
        QCOMPARE(e.kind(), kind);
    }
    QVERIFY(harness.played().isEmpty());
    QCOMPARE(filesIn(work_->path("语音"), ""), QStringList{"1700000000000.ass"});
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
    JobHarness harness(service_->settings());
    harness.save({"背景音乐放在语音下面，语音不能被截短，音乐不够长就循环。",
                  "磊磊-男声",
                  "正常-2级",
                  "正常",
                  InputMode::SingleText,
                  {},
                  music,
                  "",
                  {}});

    QCOMPARE(harness.progressValues().mid(harness.progressValues().size() - 3),
             (QList<int>{90, 95, 100}));
    const QStringList mp3s = filesIn(work_->path("语音"), ".mp3");
    QCOMPARE(mp3s.size(), 1);
    const QString mixed = work_->path("语音/" + mp3s[0]);
    const QString speech = work_->path("cache1/" + mp3s[0]);
    QVERIFY(QFile::exists(speech));
    QCOMPARE(channelsOf(mixed), 2);
    const double speechSeconds = getLenTime(speech);
    QVERIFY(speechSeconds > musicSeconds || musicSeconds > 10);
    QVERIFY2(qAbs(getLenTime(mixed) - speechSeconds) <= 0.001,
             qPrintable(QString("%1 vs %2").arg(getLenTime(mixed)).arg(speechSeconds)));
    // Published at a rate every decoder reads alike, at the target.
    QCOMPARE(sampleRateOf(mixed), 44100);
    QVERIFY2(decodersAgree(mixed), qPrintable(mixed));
    const R128 level = measureR128(mixed);
    QVERIFY2(qAbs(level.integrated + 16) <= 0.5 && level.truePeak <= -1.5,
             qPrintable(QString("%1 LUFS %2 dBTP").arg(level.integrated).arg(level.truePeak)));
    QCOMPARE(filesIn(work_->path("语音"), ".ass").size(), 1);
}

// The music alone, under eight seconds of silent speech: two tones 12 dB
// apart lie at one level, each setting in decibels lowers it by as much, and
// it fades out at the end.
void PreviewMusicTest::musicLevelAndFadeOut() {
    const QString loud = work_->path("loud.mp3");
    const QString quiet = work_->path("quiet.mp3");
    QVERIFY(makeTone(loud, 20));
    QVERIFY(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i", loud, "-af",
                                         "volume=-12dB", quiet}) == 0);
    VoiceTrack silence;
    silence.rate = 22050;
    silence.samples = 8 * silence.rate;
    const auto mixed = [&](const QString &music, const MixLevels &levels) {
        const QString mix = work_->path("mix.mp3");
        JobHarness harness(service_->settings());
        mixWithMusic(harness.context().media, silence, music, levels, LoudnessTarget{}, mix);
        return decodeMono(mix);
    };
    const QVector<float> fromLoud = mixed(loud, {18, 8, 0, 0});
    const QVector<float> fromQuiet = mixed(quiet, {18, 8, 0, 0});
    const double apart = rmsDb(fromLoud, 2, 4) - rmsDb(fromQuiet, 2, 4);
    QVERIFY2(qAbs(apart) <= 1.5, qPrintable(QString("%1 dB apart in the mix").arg(apart)));
    const QVector<float> lower = mixed(loud, {28, 8, 0, 0});
    const double change = rmsDb(lower, 2, 4) - rmsDb(fromLoud, 2, 4);
    QVERIFY2(qAbs(change + 10) <= 1.0,
             qPrintable(QString("10 dB more under the voice changed it by %1 dB").arg(change)));

    const QVector<float> fading = mixed(loud, {18, 8, 0, 3});
    const double length = fading.size() / 16000.0;
    QVERIFY(qAbs(length - 8) < 0.2);
    const double middle = rmsDb(fading, 2, 4);
    const double last = rmsDb(fading, length - 0.5, length);
    QVERIFY2(middle - last >= 15,
             qPrintable(QString("middle %1 dB, last half second %2 dB").arg(middle).arg(last)));
    // Before its fade the music is at its full level.
    QVERIFY(qAbs(middle - rmsDb(fromLoud, 2, 4)) < 0.5);
}

void PreviewMusicTest::voiceInBothEars_data() {
    QTest::addColumn<bool>("stereoMusic");
    QTest::newRow("mono music") << false;
    QTest::newRow("stereo music, all on the left") << true;
}

// The voice is as loud in one ear as in the other, whatever the music's
// channels; music that has a stereo image keeps it.
void PreviewMusicTest::voiceInBothEars() {
    QFETCH(bool, stereoMusic);
    const QString music = work_->path("bgm.mp3");
    QVERIFY(
        ffmpegFixture(music, {"-f", "lavfi", "-i", "sine=frequency=30:sample_rate=44100", "-t",
                              "30", "-af", stereoMusic ? "pan=stereo|c0=c0|c1=0*c0" : "anull"}));
    JobHarness harness(service_->settings());
    const SaveResult saved =
        harness.save({"人声要在两只耳朵里一样响，背景音乐保留它自己的左右声像。",
                      "冬冬-男声",
                      "正常-2级",
                      "正常",
                      InputMode::SingleText,
                      {},
                      music,
                      "",
                      {}});
    const auto level = [&](int channel, const QString &band) {
        const QVector<float> samples = decodeChannel(saved.speech, channel, band);
        return rmsDb(samples, 0, samples.size() / 16000.0);
    };
    const double left = level(0, "highpass=f=400");
    const double right = level(1, "highpass=f=400");
    QVERIFY2(qAbs(left - right) <= 1.0,
             qPrintable(QString("voice left %1 dB, right %2 dB").arg(left).arg(right)));
    if (stereoMusic) {
        const double musicLeft = level(0, kToneBand);
        const double musicRight = level(1, kToneBand);
        QVERIFY2(
            musicLeft - musicRight >= 10,
            qPrintable(QString("music left %1 dB, right %2 dB").arg(musicLeft).arg(musicRight)));
    }
}

void PreviewMusicTest::savesPlayAtOneLoudness_data() {
    QTest::addColumn<QString>("voice");
    QTest::newRow("JD") << "冬冬-男声";
    QTest::newRow("Baidu") << "萱萱-女声";
}

// Every saved MP3 measures at the target with its true peaks under the
// ceiling, and its samples and cues are those of the save without it.
void PreviewMusicTest::savesPlayAtOneLoudness() {
    QFETCH(QString, voice);
    const QString text = "响度统一以后，不同的声音听起来一样响。换一个声音，也不用再调音量！";
    SpeechCache cache(work_->path("speech_cache"), 100 * 1024 * 1024);
    JobHarness harness(service_->settings());
    harness.speechCache = &cache;
    const auto save = [&](bool normalised) {
        harness.loudness.enabled = normalised;
        const SaveResult saved =
            harness.save({text, voice, "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}});
        return qMakePair(getLenTime(saved.speech), readText(saved.srt));
    };
    const auto plain = save(false);
    const R128 before = measureR128(work_->path("语音/") + filesIn(work_->path("语音"), ".mp3")[0]);
    const auto levelled = save(true);
    const R128 after = measureR128(work_->path("语音/") + filesIn(work_->path("语音"), ".mp3")[0]);
    QVERIFY2(qAbs(after.integrated + 16) <= 1.0 && after.truePeak <= -1.5,
             qPrintable(QString("%1 LUFS, %2 dBTP (as the service spoke: %3 LUFS)")
                            .arg(after.integrated)
                            .arg(after.truePeak)
                            .arg(before.integrated)));
    QCOMPARE(levelled.first, plain.first);
    QCOMPARE(levelled.second, plain.second);
}

void PreviewMusicTest::musicDucksUnderTheVoice_data() {
    QTest::addColumn<double>("ducking");
    QTest::addColumn<double>("lowerWhileSpeaking"); // dB, at least (or at most, for 0)
    QTest::newRow("ducked by the default 8 dB") << 8.0 << 6.0;
    QTest::newRow("ducking off") << 0.0 << 1.0;
}

// The music alone (a 30 Hz tone, below any voice, taken out of the mix with a
// band-pass) during
// a spoken row against the 2 s pause after it.
void PreviewMusicTest::musicDucksUnderTheVoice() {
    QFETCH(double, ducking);
    QFETCH(double, lowerWhileSpeaking);
    const QString music = work_->path("bgm.mp3");
    QVERIFY(ffmpegFixture(
        music, {"-f", "lavfi", "-i", "sine=frequency=50:sample_rate=44100", "-t", "60"}));
    JobHarness harness(service_->settings());
    harness.mix.duckingDb = ducking;
    // The pause lies within the last three seconds, where the music fades out.
    harness.mix.fadeOutSeconds = 0;
    // Well over what the voice itself has in the tone's band, even ducked.
    harness.mix.belowVoiceDb = 6;
    const QList<SegmentRow> rows{{"第一段话说得长一些，这样中间有足够的时间来测量音乐的音量。",
                                  "冬冬-男声", "正常-2级", "正常", "后接停顿2秒"},
                                 {"第二段。", "冬冬-男声", "正常-2级", "正常", "后不停顿"}};
    const SaveResult saved = harness.save(
        {"", "冬冬-男声", "正常-2级", "正常", InputMode::Segments, rows, music, "", {}});
    // The first row's speech runs from 0 to the end of the cue before the
    // second row's.
    const QList<Cue> cues = srtCues(readText(saved.srt));
    const auto second = std::find_if(cues.begin(), cues.end(),
                                     [](const Cue &cue) { return cue.text.contains("第二段"); });
    QVERIFY(second != cues.end() && second != cues.begin());
    const double firstEnd = (second - 1)->endCs / 100.0;
    const double speechMiddle = firstEnd / 2;
    const double pauseMiddle = (firstEnd + second->startCs / 100.0) / 2;
    QVERIFY2(second->startCs / 100.0 - firstEnd > 1.5, qPrintable(readText(saved.srt)));
    const QVector<float> tone = decodeChannel(saved.speech, 0, kToneBand);
    const double speaking = rmsDb(tone, speechMiddle - 0.5, speechMiddle + 0.5);
    const double pausing = rmsDb(tone, pauseMiddle - 0.3, pauseMiddle + 0.3);
    const QString figures =
        QString("music %1 dB while speaking, %2 dB in the pause").arg(speaking).arg(pausing);
    if (ducking > 0)
        QVERIFY2(pausing - speaking >= lowerWhileSpeaking, qPrintable(figures));
    else
        QVERIFY2(qAbs(pausing - speaking) <= lowerWhileSpeaking, qPrintable(figures));
}

// A table of 120 rows, each with a pause after it: the music is kept, and it
// still ducks under the last rows as under the first.
void PreviewMusicTest::manyPausesKeepTheMusicDucked() {
    const QString music = work_->path("bgm.mp3");
    QVERIFY(ffmpegFixture(
        music, {"-f", "lavfi", "-i", "sine=frequency=50:sample_rate=44100", "-t", "60"}));
    JobHarness harness(service_->settings());
    harness.mix.fadeOutSeconds = 0;
    harness.mix.belowVoiceDb = 6;
    QList<SegmentRow> rows;
    for (int i = 1; i <= 120; ++i)
        rows << SegmentRow{QString("第%1段话说完了。").arg(i), i % 2 ? "冬冬-男声" : "萱萱-女声",
                           "快速-3级", "正常", "后接停顿1秒"};
    const SaveResult saved = harness.save(
        {"", "冬冬-男声", "正常-2级", "正常", InputMode::Segments, rows, music, "", {}});
    QVERIFY2(!saved.warning, saved.warning ? qPrintable(windowText(*saved.warning)) : "");
    QCOMPARE(channelsOf(saved.speech), 2);
    QCOMPARE(assCues(readText(saved.subtitles)).size(), 240);
    // The music (its 50 Hz tone) where the voice speaks, and where the voice
    // has been silent for the music's half second to come back up and stays
    // silent past its tenth of a second to go down, in the first and the
    // last half minute.
    const QVector<float> tone = decodeChannel(saved.speech, 0, kToneBand);
    const QVector<float> voice = decodeChannel(saved.speech, 0, "highpass=f=400");
    const double seconds = voice.size() / 16000.0;
    const int windows = static_cast<int>(seconds / 0.05);
    QVector<double> voiceDb(windows), musicDb(windows);
    for (int w = 0; w < windows; ++w) {
        voiceDb[w] = rmsDb(voice, w * 0.05, (w + 1) * 0.05);
        musicDb[w] = rmsDb(tone, w * 0.05, (w + 1) * 0.05);
    }
    for (const double from : {0.0, seconds - 30}) {
        QList<double> speaking, pausing;
        for (int w = static_cast<int>(from / 0.05);
             w < static_cast<int>((from + 30) / 0.05) && w < windows; ++w) {
            if (voiceDb[w] > -30)
                speaking << musicDb[w];
            bool quiet = true;
            for (int near = std::max(0, w - 11); near <= std::min(windows - 1, w + 3); ++near)
                quiet = quiet && voiceDb[near] < -45;
            if (quiet)
                pausing << musicDb[w];
        }
        QVERIFY(speaking.size() > 20 && pausing.size() > 5);
        const double apart = median(pausing) - median(speaking);
        QVERIFY2(apart >= 6,
                 qPrintable(QString("from %1 s: the music %2 dB lower while the voice speaks")
                                .arg(from)
                                .arg(apart)));
    }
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
    const SaveResult saved = harness.save({"音乐坏了，语音还在。",
                                           "静静-女声",
                                           "正常-2级",
                                           "正常",
                                           InputMode::SingleText,
                                           {},
                                           music,
                                           "",
                                           {}});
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
    QCOMPARE(channelsOf(work_->path("语音/" + mp3s[0])), 1);
    QVERIFY(getLenTime(work_->path("语音/" + mp3s[0])) > 1);
    QVERIFY(filesIn(work_->path("cache1"), ".mp3").isEmpty());
    QVERIFY(!QDir(work_->path("语音.kept")).exists());
}

void PreviewMusicTest::stopAfterTheSpeechKeepsTheEarlierSave_data() {
    QTest::addColumn<QString>("stage");
    QTest::newRow("while the speech is joined and checked") << "正在拼接音频";
    QTest::newRow("while the music is mixed") << "正在混入背景音乐";
}

// A stop once the speech is there is still the user's word: within a second
// the earlier save comes back whole, not the new speech half made.
void PreviewMusicTest::stopAfterTheSpeechKeepsTheEarlierSave() {
    QFETCH(QString, stage);
    const QString music = work_->path("bgm.mp3");
    QVERIFY(makeTone(music, 60));
    QVERIFY(QDir().mkpath(work_->path("语音")));
    writeFile(work_->path("语音/1700000000000.ass"), "[Script Info]\n");
    JobHarness harness(service_->settings());
    QElapsedTimer sinceStop;
    harness.onStage = [&](const QString &entered) {
        if (entered == stage) {
            sinceStop.start();
            harness.cancel.cancel();
            harness.runner.killffmpeg();
        }
    };
    try {
        harness.save({"停在配乐的时候。",
                      "静静-女声",
                      "正常-2级",
                      "正常",
                      InputMode::SingleText,
                      {},
                      music,
                      "",
                      {}});
        QFAIL("the stopped save went on");
    } catch (const JobFailure &e) {
        QCOMPARE(e.kind(), FailureKind::Cancelled);
    }
    QVERIFY(sinceStop.isValid());
    QVERIFY2(sinceStop.elapsed() < 1000, qPrintable(QString::number(sinceStop.elapsed())));
    QCOMPARE(filesIn(work_->path("语音"), ""), QStringList{"1700000000000.ass"});
    QVERIFY(!QDir(work_->path("语音.kept")).exists());
}

QTEST_MAIN(PreviewMusicTest)
#include "tst_previewmusic.moc"
