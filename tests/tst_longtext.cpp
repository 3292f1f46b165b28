// Long texts end to end: cut, synthesised on several threads through the
// local speech service, joined into one MP3 and given an ASS timed to it.
#include "jobs/cuttext.h"
#include "jobs/savejob.h"
#include "media/lentime.h"
#include "media/srtwriter.h"
#include "support/jobharness.h"
#include "support/mediameasure.h"
#include "support/requestlog.h"
#include "support/servicetestcase.h"
#include "support/speechdfixture.h"
#include "support/subtitlecues.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::testsupport;

namespace {

// About 2,500 characters of sentences with a line break after each, and two
// characters outside the Basic Multilingual Plane.
QString longText() {
    const QStringList sentences{
        "春天来了，河边的柳树发出了新芽。",       "孩子们在草地上放风筝，笑声传得很远。",
        "老师说：读书要专心，思考要深入！",       "这座城市的夜晚很安静，灯光温柔。",
        "他问我：你明天有空吗？我们一起去看海。", "山上的空气清新😀，鸟儿在树林里歌唱。",
        "我们要珍惜时间、珍惜朋友；努力生活。",   "古人𠀀云：学而时习之，不亦说乎。"};
    QString text;
    for (int i = 0; text.toStdU32String().size() < 2500; ++i)
        text += sentences[i % sentences.size()] + (i % 6 == 5 ? "\n" : "");
    return text;
}

} // namespace

class LongTextTest : public ServiceTestCase {
    Q_OBJECT
private slots:
    void longTextSavesToOneMp3AndItsAss_data();
    void longTextSavesToOneMp3AndItsAss();
    void refusedChunkFailsTheSave();
    void blankLastChunkIsLeftOut();
    void loudnessThatChangesLateMeetsTheTarget();
};

void LongTextTest::longTextSavesToOneMp3AndItsAss_data() {
    QTest::addColumn<QString>("voice");
    QTest::newRow("JD") << "冬冬-男声";
    QTest::newRow("Baidu") << "磊磊-男声";
}

void LongTextTest::longTextSavesToOneMp3AndItsAss() {
    QFETCH(QString, voice);
    const QString text = longText();
    const int chunks = cuttext(text).size();
    QVERIFY(chunks >= 6);
    JobHarness harness(service_->settings());
    harness.save({text, voice, "快速-3级", "正常", InputMode::SingleText, {}, "", "", {}});

    const QStringList mp3s = filesIn(work_->path("语音"), ".mp3");
    QCOMPARE(mp3s.size(), 1);
    const QString stem = mp3s[0].chopped(4);
    QCOMPARE(filesIn(work_->path("语音"), ""),
             (QStringList{stem + ".ass", stem + ".mp3", stem + ".srt"}));

    // The requests' speech follows on: joined, it lasts as long as the
    // requests did, but for what each seam between chunks may add, an
    // encoder's delay and padding (under 80 ms) where a chunk's speech has no
    // quiet end to give them.
    double sum = 0;
    const QStringList requests = filesIn(work_->path("cache"), ".mp3");
    QVERIFY(requests.size() >= chunks);
    for (const QString &request : requests)
        sum += getLenTime(work_->path("cache/" + request));
    const double joined = getLenTime(work_->path("语音/" + mp3s[0]));
    QVERIFY2(joined >= sum - 0.010 && joined - sum <= 0.080 * (chunks - 1),
             qPrintable(QString("joined %1 s, requests %2 s").arg(joined).arg(sum)));
    // Published at a rate all decoders read alike, at the target loudness
    // however long.
    QCOMPARE(sampleRateOf(work_->path("语音/" + mp3s[0])), 22050);
    QVERIFY(decodersAgree(work_->path("语音/" + mp3s[0])));
    const R128 level = measureR128(work_->path("语音/" + mp3s[0]));
    QVERIFY2(joined > 300 && qAbs(level.integrated + 16) <= 0.5 && level.truePeak <= -1.5,
             qPrintable(QString("%1 s at %2 LUFS, %3 dBTP")
                            .arg(joined)
                            .arg(level.integrated)
                            .arg(level.truePeak)));

    // The ASS holds the cues as cut, the last one ending with the speech; the
    // SRT kept beside it lays the same text out for strict readers, within
    // the same time.
    const QString length = timeLabel(joined).left(8);
    const QList<Cue> written = assCues(readText(work_->path("语音/" + stem + ".ass")));
    // ffmpeg turns the SRT's milliseconds into centiseconds by cutting.
    QVERIFY2(qAbs(written.last().endCs - qRound(joined * 100)) <= 1,
             qPrintable(QString::number(written.last().endCs)));
    const QList<Cue> kept = srtCues(readText(work_->path("语音/" + stem + ".srt")));
    QVERIFY(kept.size() >= written.size() / 2);
    QVERIFY(kept.last().endCs <= written.last().endCs);
    QVERIFY(written.last().endCs > 100 * (joined - 1));
    QVERIFY(readText(work_->path("语音/" + stem + ".ass")).contains("😀"));

    QCOMPARE(harness.lengthTexts(), QStringList{"建议视频时长大于等于" + length});
    const QList<int> progress = harness.progressValues();
    QCOMPARE(progress.mid(0, 3), (QList<int>{0, 5, 10}));
    for (int i = 3; i < progress.size(); ++i)
        QVERIFY(progress[i] > progress[i - 1]);
    QCOMPARE(progress.mid(progress.size() - 2), (QList<int>{90, 100}));
    // One step per chunk up to 60, then the join's check moves the bar on as
    // it goes (minutes of speech: it takes long enough to need steps), up to
    // 85, before the subtitles' 90.
    QVERIFY(progress[3 + chunks - 1] <= 60);
    const QList<int> join = progress.mid(3 + chunks, progress.size() - 2 - 3 - chunks);
    QVERIFY2(join.size() >= 2, qPrintable(QString::number(join.size())));
    QVERIFY(join.first() > 60 && join.last() <= 85);

    // The stages in order: each chunk counted, the join, the subtitles.
    QStringList stages;
    for (int done = 0; done <= chunks; ++done)
        stages << QString("正在合成语音 %1/%2 段").arg(done).arg(chunks);
    stages << "正在拼接音频"
           << "正在生成字幕";
    QCOMPARE(harness.stageTexts(), stages);
}

void LongTextTest::refusedChunkFailsTheSave() {
    QString text = longText().left(1200);
    const QStringList chunks = cuttext(text);
    QVERIFY(chunks.size() >= 3);
    text.insert(chunks[0].size() + 5, "#fault:error#");
    JobHarness harness(service_->settings());
    QVERIFY_EXCEPTION_THROWN(
        harness.save(
            {text, "萱萱-女声", "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}}),
        std::runtime_error);
    QVERIFY(filesIn(work_->path("语音"), ".mp3").isEmpty());
    QVERIFY(!harness.progressValues().contains(90));
    QVERIFY(!harness.progressValues().contains(100));
    // No piece was made of the refused chunk, and the refused request went out once.
    QVERIFY(!QFile::exists(work_->path("cache/piece-2.frames")));
    int refused = 0;
    for (const QJsonObject &request : onPath(service_->requests(), "/text2audio"))
        refused += formField(request, "tex").contains("#fault:error#") ? 1 : 0;
    QCOMPARE(refused, 1);
}

void LongTextTest::blankLastChunkIsLeftOut() {
    // Cut at its very last character, the text ends in a chunk that is a lone
    // line break: nothing to speak, so the save goes on without it.
    QString text;
    for (int i = 0; i < 700; ++i)
        text += (i == 299 || i == 699) ? QString("\n") : QString(i % 10 == 9 ? "。" : "好");
    QCOMPARE(cuttext(text).last(), QString("\n"));
    JobHarness harness(service_->settings());
    harness.save({text, "静静-女声", "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}});
    QSet<QString> chunksSent;
    for (const QString &request : filesIn(work_->path("cache"), ".mp3"))
        chunksSent << request.section('.', 0, 0);
    QCOMPARE(chunksSent, (QSet<QString>{"1", "2"}));
    QCOMPARE(filesIn(work_->path("语音"), ".mp3").size(), 1);
    QCOMPARE(harness.progressValues().last(), 100);
}

// Six minutes of speech whose last part the service speaks 12 dB louder,
// clipping: the whole and its last minute alike end at the target, the true
// peaks under the ceiling.
void LongTextTest::loudnessThatChangesLateMeetsTheTarget() {
    QString text = longText();
    const int late = text.indexOf('\n', 2000) + 1;
    QVERIFY(late > 0);
    text = text.left(late) + text.mid(late).replace("。", "#volume:12#。");
    JobHarness harness(service_->settings());
    const SaveResult saved = harness.save(
        {text, "静静-女声", "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}});
    const double seconds = getLenTime(saved.speech);
    QVERIFY(seconds > 330);
    const QString lastMinute = work_->path("last minute.wav");
    QVERIFY(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-ss",
                                         QString::number(seconds - 60), "-i", saved.speech,
                                         lastMinute}) == 0);
    for (const QString &sound : {saved.speech, lastMinute}) {
        const R128 level = measureR128(sound);
        QVERIFY2(qAbs(level.integrated + 16) <= 0.5 && level.truePeak <= -1.5,
                 qPrintable(QString("%1: %2 LUFS, %3 dBTP")
                                .arg(sound)
                                .arg(level.integrated)
                                .arg(level.truePeak)));
    }
}

QTEST_GUILESS_MAIN(LongTextTest)
#include "tst_longtext.moc"
