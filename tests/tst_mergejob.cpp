// The video merge end to end: a saved speech and its subtitles, a video made
// by ffmpeg, the burn-in and the new sound by the real ffmpeg.
#include "app/windowtext.h"
#include "core/jobfailure.h"
#include "jobs/framejob.h"
#include "jobs/mergejob.h"
#include "jobs/previewjob.h"
#include "jobs/savejob.h"
#include "jobs/speechfolder.h"
#include "media/lentime.h"
#include "media/musicbed.h"
#include "support/ffmpeglibs.h"
#include "support/jobharness.h"
#include "support/mediameasure.h"
#include "support/servicetestcase.h"
#include "support/speechdfixture.h"
#include "support/subtitlecues.h"

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <thread>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::app;
using namespace talvorin::testsupport;

Q_DECLARE_METATYPE(talvorin::core::FailureKind)

namespace {

// The first subtitle entry is this piece of 11 characters, on one line.
const QString kText = QStringLiteral("今天天气很好我们去公园，明天再见。");
const int kFirstPieceLength = 11;

bool makeVideo(const QString &path, double seconds) {
    return ffmpegFixture(path, {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=5", "-f", "lavfi",
                                "-i", "sine=frequency=300", "-t", QString::number(seconds), "-c:v",
                                "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"});
}

// ffprobe's streams of a file, probed once per version of it: a test reads
// the same output's streams several times.
QJsonArray streams(const QString &path) {
    static QHash<QString, QJsonArray> probed;
    const QFileInfo file(path);
    const QString version = path + '\n' + QString::number(file.size()) + '\n' +
                            QString::number(file.lastModified().toMSecsSinceEpoch());
    if (file.exists() && probed.contains(version))
        return probed.value(version);
    const QJsonArray found = ffprobeStreams(path);
    if (!found.isEmpty())
        probed.insert(version, found);
    return found;
}

QList<QJsonObject> streamsOf(const QString &path, const QString &type) {
    QList<QJsonObject> found;
    for (const QJsonValue &s : streams(path)) {
        if (s.toObject().value("codec_type").toString() == type)
            found << s.toObject();
    }
    return found;
}

double durationOf(const QJsonObject &stream) {
    return stream.value("duration").toString().toDouble();
}

// The bottom 60 rows, where the subtitles stand, of the frame at `seconds`.
QByteArray subtitleBand(const QString &video, double seconds) {
    return ffmpegGreyFrame(video, seconds, "crop=640:60:0:300");
}

// The picture above the subtitles: the top 240 rows.
QByteArray pictureBand(const QString &video, double seconds) {
    return ffmpegGreyFrame(video, seconds, "crop=640:240:0:0");
}

int changedPixels(const QByteArray &a, const QByteArray &b) {
    int changed = 0;
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        changed += qAbs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])) > 64;
    return changed;
}

// Rows of the frame that hold subtitle ink (bright pixels), grouped into
// lines: rows closer than `gap` belong to the same line.
struct Ink {
    int pixels = 0;
    int left = 1 << 30;
    int right = -1;
    QList<QPair<int, int>> lines;   // first and last row of each
    QList<QPair<int, int>> columns; // first and last column of each
};

Ink inkOf(const QByteArray &grey, int width, int height, int gap) {
    Ink ink;
    int lastRow = -(1 << 20);
    for (int y = 0; y < height; ++y) {
        int rowLeft = width;
        int rowRight = -1;
        for (int x = 0; x < width; ++x) {
            if (static_cast<unsigned char>(grey[y * width + x]) > 180) {
                ++ink.pixels;
                rowLeft = std::min(rowLeft, x);
                rowRight = std::max(rowRight, x);
            }
        }
        if (rowRight < 0)
            continue;
        ink.left = std::min(ink.left, rowLeft);
        ink.right = std::max(ink.right, rowRight);
        if (y - lastRow > gap) {
            ink.lines.append({y, y});
            ink.columns.append({rowLeft, rowRight});
        }
        ink.lines.last().second = y;
        ink.columns.last().first = std::min(ink.columns.last().first, rowLeft);
        ink.columns.last().second = std::max(ink.columns.last().second, rowRight);
        lastRow = y;
    }
    return ink;
}

// Copies the files of a folder, if it exists, into another (made if need be).
void copyFiles(const QString &from, const QString &to) {
    for (const QString &name : QDir(from).entryList(QDir::Files)) {
        QDir().mkpath(to);
        QFile::copy(from + "/" + name, to + "/" + name);
    }
}

QStringList temporariesIn(const WorkDir &work) {
    QStringList left;
    for (const char *name : {"final.ass", "mid.mp4", "final.mp4", "finalx.mp3", "outputy.mp4"}) {
        if (QFile::exists(work.path(name)))
            left << name;
    }
    return left;
}

} // namespace

class MergeJobTest : public ServiceTestCase {
    Q_OBJECT
private slots:
    // The merges' speech is the scene, not what is tested: synthesised once.
    void initTestCase() {
        ServiceTestCase::initTestCase();
        JobHarness::shareOneSpeechCache();
    }
    void mergeBurnsChineseSubtitlesAndReplacesTheSound();
    void videoLastsAsLongAsTheSpeech_data();
    void videoLastsAsLongAsTheSpeech();
    void videoFromABackground_data();
    void videoFromABackground();
    void previewAfterSaveDoesNotChangeWhatIsMerged();
    void staleOutputsAndMusic();
    void subtitlesFitTheFrame_data();
    void subtitlesFitTheFrame();
    void burntInLinesHoldWholeWords_data();
    void burntInLinesHoldWholeWords();
    void badInputsKeepTheEarlierResult_data();
    void badInputsKeepTheEarlierResult();
    void badPicturesAreRefusedBeforeTheMerge_data();
    void badPicturesAreRefusedBeforeTheMerge();
    void videoProbeItsRealCause();
    void mergedSoundAtTheTarget_data();
    void mergedSoundAtTheTarget();

private:
    QString save(const QString &text, const QString &music = QString(), bool normalised = true);
};

// Saves the text, or gives 语音 (and cache1) the files an earlier save of the
// same text, music and level made in this program: a merge needs a saved
// speech as its scene, not a save of its own. Returns the MP3's path in 语音.
QString MergeJobTest::save(const QString &text, const QString &music, bool normalised) {
    static QTemporaryDir kept;
    static QHash<QString, QString> made;
    const QString key =
        QStringList{text, QFileInfo(music).fileName(), normalised ? "on" : "off"}.join(QChar(0x1f));
    const QStringList folders{"语音", "cache1"};
    if (made.contains(key)) {
        for (const QString &folder : folders)
            copyFiles(made.value(key) + "/" + folder, work_->path(folder));
    } else {
        JobHarness harness(service_->settings());
        harness.loudness.enabled = normalised;
        harness.save(
            {text, "冬冬-男声", "正常-2级", "正常", InputMode::SingleText, {}, music, "", {}});
        const QString copy = kept.filePath(QString::number(made.size()));
        for (const QString &folder : folders)
            copyFiles(work_->path(folder), copy + "/" + folder);
        made.insert(key, copy);
    }
    return work_->path("语音/" + filesIn(work_->path("语音"), ".mp3").value(0));
}

void MergeJobTest::mergeBurnsChineseSubtitlesAndReplacesTheSound() {
    const QString speech = save(kText);
    const QString video = work_->path("我的 \"视频\" 'a'.mp4");
    QVERIFY(makeVideo(video, 10));
    JobHarness harness(service_->settings());
    mergevsa(harness.context(), harness.mergeRequest(video));

    const QString output = work_->path("视频/含字幕视频.mp4");
    QCOMPARE(
        QDir(work_->path("视频")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"含字幕视频.mp4"});
    QCOMPARE(temporariesIn(*work_), QStringList());
    const QList<QJsonObject> pictures = streamsOf(output, "video");
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(pictures[0].value("width").toInt(), 640);
    QCOMPARE(pictures[0].value("height").toInt(), 360);
    const QList<QJsonObject> sound = streamsOf(output, "audio");
    QCOMPARE(sound.size(), 1);
    QCOMPARE(sound[0].value("codec_name").toString(), QString("aac"));
    QVERIFY2(qAbs(durationOf(sound[0]) - getLenTime(speech)) <= 0.1,
             qPrintable(QString("%1 vs %2").arg(durationOf(sound[0])).arg(getLenTime(speech))));

    const QList<int> progress = harness.progressValues();
    QCOMPARE(progress.mid(0, 2), (QList<int>{0, 20}));
    QCOMPARE(progress.last(), 100);
    // The burn-in moves the bar on from 20 as its output grows, then the
    // merge steps from 50 up to 99.
    QVERIFY(progress.contains(50));
    for (int i = 2; i + 1 < progress.size(); ++i)
        QVERIFY(progress[i] > 20 && progress[i] <= 99 && progress[i] >= progress[i - 1]);
    // The 10-second video outlasts the speech: it ends with it.
    QCOMPARE(harness.statusTexts(),
             QStringList{"已合成 视频/含字幕视频.mp4（视频比语音长，已在语音结束处截断）"});

    // Glyphs, not empty boxes: inside the first entry's time, the band where
    // the subtitles stand differs from the input, and from the same ASS drawn
    // with no CJK font, by far more pixels than boxes could change. A drawn
    // character of this size changes over a hundred pixels (about 1,100 for
    // these 11 here), the box libass draws for a missing glyph about six;
    // 40 a character lies between the two with a wide margin either side.
    const QString ass = speech.chopped(4) + ".ass";
    const Cue first = assCues(readText(ass)).value(0);
    QVERIFY(first.endCs > 50);
    const double inside = first.endCs / 200.0;
    QVERIFY(QFile::copy(ass, work_->path("reference.ass")));
    QTemporaryDir fonts;
    writeFile(fonts.filePath("fonts.conf"),
              "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>"
              "<dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>" +
                  fonts.filePath("cache").toUtf8() + "</cachedir></fontconfig>");
    QProcessEnvironment noCjk = QProcessEnvironment::systemEnvironment();
    noCjk.insert("FONTCONFIG_FILE", fonts.filePath("fonts.conf"));
    QProcess render;
    render.setProcessEnvironment(noCjk);
    render.start("ffmpeg", {"-nostdin", "-loglevel", "error", "-i", video, "-vf",
                            "ass=reference.ass", "-t", "3", work_->path("boxes.mp4")});
    QVERIFY(render.waitForFinished(60000) && render.exitCode() == 0);

    const QByteArray input = subtitleBand(video, inside);
    const QByteArray burnt = subtitleBand(output, inside);
    const QByteArray boxes = subtitleBand(work_->path("boxes.mp4"), inside);
    QCOMPARE(burnt.size(), 640 * 60);
    const int threshold = 40 * kFirstPieceLength;
    QVERIFY2(changedPixels(burnt, input) > threshold,
             qPrintable(QString::number(changedPixels(burnt, input))));
    QVERIFY2(changedPixels(burnt, boxes) > threshold,
             qPrintable(QString::number(changedPixels(burnt, boxes))));
    QVERIFY2(changedPixels(boxes, input) < threshold,
             qPrintable(QString::number(changedPixels(boxes, input))));
}

void MergeJobTest::videoLastsAsLongAsTheSpeech_data() {
    QTest::addColumn<double>("videoShare"); // of the speech's length
    QTest::addColumn<QString>("fitSetting");
    QTest::addColumn<QString>("note");
    QTest::newRow("short video looped") << 0.4 << "loop"
                                        << "（视频比语音短，已循环播放到语音结束）";
    QTest::newRow("short video frozen") << 0.4 << "freeze"
                                        << "（视频比语音短，已定格最后一帧到语音结束）";
    QTest::newRow("long video cut") << 3.0 << "loop"
                                    << "（视频比语音长，已在语音结束处截断）";
}

// The merged video ends with its speech: short footage goes on to the end
// (moving when looped, still when frozen) with its subtitles, long footage
// is cut; the status bar says which.
void MergeJobTest::videoLastsAsLongAsTheSpeech() {
    QFETCH(double, videoShare);
    QFETCH(QString, fitSetting);
    QFETCH(QString, note);
    const QString speech = save(kText + kText + kText);
    const double seconds = getLenTime(speech);
    const double videoSeconds = std::round(seconds * videoShare * 5) / 5;
    const QString video = work_->path("片段.mp4");
    QVERIFY(makeVideo(video, videoSeconds));
    JobHarness harness(service_->settings());
    harness.videoFit = fitSetting == "loop" ? VideoFit::Loop : VideoFit::Freeze;
    mergevsa(harness.context(), harness.mergeRequest(video));

    const QString output = work_->path("视频/含字幕视频.mp4");
    const QString lengths = QString("speech %1 s, video %2 s, output video %3 s")
                                .arg(seconds)
                                .arg(videoSeconds)
                                .arg(durationOf(streamsOf(output, "video").value(0)));
    QVERIFY2(qAbs(durationOf(streamsOf(output, "video").value(0)) - seconds) <= 0.1,
             qPrintable(lengths));
    QVERIFY(qAbs(durationOf(streamsOf(output, "audio").value(0)) - seconds) <= 0.1);
    QCOMPARE(harness.statusTexts(), QStringList{"已合成 视频/含字幕视频.mp4" + note});

    // Near the end: the picture above the subtitles moves, or stands still…
    const QByteArray late = pictureBand(output, seconds - 0.8);
    const QByteArray later = pictureBand(output, seconds - 0.3);
    const bool frozen = fitSetting == "freeze" && videoShare < 1;
    QVERIFY2((changedPixels(late, later) == 0) == frozen,
             qPrintable(QString::number(changedPixels(late, later))));
    // …and the last cue is burnt in over the footage shown then.
    const Cue last = assCues(readText(speech.chopped(4) + ".ass")).last();
    const double inLast = (last.startCs + last.endCs) / 200.0;
    const double shown = videoShare >= 1 ? inLast
                         : frozen        ? videoSeconds - 0.2
                                         : std::fmod(inLast, videoSeconds);
    const int changed = changedPixels(subtitleBand(output, inLast), subtitleBand(video, shown));
    QVERIFY2(changed > 40 * 4, qPrintable(QString::number(changed)));
}

void MergeJobTest::videoFromABackground_data() {
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QSize>("size");
    for (const QSize size : {QSize(1080, 1920), QSize(1920, 1080), QSize(1080, 1080)}) {
        const QString shape = QString("%1x%2").arg(size.width()).arg(size.height());
        QTest::newRow(qPrintable("picture " + shape)) << true << size;
        QTest::newRow(qPrintable("colour " + shape)) << false << size;
    }
}

// Without a video, the background makes one: at the size asked, as long as
// the speech, the speech its only sound, the subtitles burnt in. A 4:3
// picture covers the frame, centred: its circle stays round and is as large
// as covering makes it.
void MergeJobTest::videoFromABackground() {
    QFETCH(bool, picture);
    QFETCH(QSize, size);
    const QString speech = save(kText);
    const double seconds = getLenTime(speech);
    const QString cover = work_->path("封面 图.png");
    QImage drawn(1600, 1200, QImage::Format_RGB32);
    drawn.fill(QColor(16, 32, 48));
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(800, 600), 300, 300);
    }
    QVERIFY(drawn.save(cover));
    const BackgroundChoice background{picture ? cover : QString(), picture ? QString() : "#102030",
                                      size};
    JobHarness harness(service_->settings());
    mergevsa(harness.context(), harness.mergeRequest("视频路径", background));

    const QString output = work_->path("视频/含字幕视频.mp4");
    const QList<QJsonObject> pictures = streamsOf(output, "video");
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(QSize(pictures[0].value("width").toInt(), pictures[0].value("height").toInt()), size);
    QVERIFY2(qAbs(durationOf(pictures[0]) - seconds) <= 0.1,
             qPrintable(QString("%1 vs %2").arg(durationOf(pictures[0])).arg(seconds)));
    const QList<QJsonObject> sound = streamsOf(output, "audio");
    QCOMPARE(sound.size(), 1);
    QVERIFY(qAbs(durationOf(sound[0]) - seconds) <= 0.1);
    QCOMPARE(harness.statusTexts(),
             QStringList{picture ? "已合成 视频/含字幕视频.mp4（由背景图片生成）"
                                 : "已合成 视频/含字幕视频.mp4（由背景颜色生成）"});
    QCOMPARE(temporariesIn(*work_), QStringList());
    QVERIFY(!QFile::exists(work_->path("background.png")));

    // Bright pixels in the lowest eighth (the subtitles) during the first
    // cue, and the circle's bounds above it.
    const Cue first = assCues(readText(speech.chopped(4) + ".ass")).value(0);
    const QByteArray frame = ffmpegGreyFrame(output, (first.startCs + first.endCs) / 200.0);
    QCOMPARE(frame.size(), size.width() * size.height());
    const int subtitlesFrom = size.height() * 7 / 8;
    int ink = 0;
    QRect circle;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (static_cast<unsigned char>(frame[y * size.width() + x]) <= 180)
                continue;
            if (y >= subtitlesFrom)
                ++ink;
            else
                circle |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY2(ink > 500, qPrintable(QString::number(ink)));
    if (!picture) {
        QVERIFY(circle.isEmpty());
        return;
    }
    const double scale = std::max(size.width() / 1600.0, size.height() / 1200.0);
    const QString bounds = QString("circle %1x%2 at %3,%4, scale %5")
                               .arg(circle.width())
                               .arg(circle.height())
                               .arg(circle.x())
                               .arg(circle.y())
                               .arg(scale);
    QVERIFY2(qAbs(circle.width() - circle.height()) <= 0.02 * circle.width(), qPrintable(bounds));
    QVERIFY2(qAbs(circle.width() - 600 * scale) <= 0.03 * 600 * scale, qPrintable(bounds));
    QVERIFY2(qAbs(circle.center().x() - size.width() / 2) <= 4 &&
                 qAbs(circle.center().y() - size.height() / 2) <= 4,
             qPrintable(bounds));
}

// After a save and a preview, the newest MP3 is the save's, and so is its ASS.
void MergeJobTest::previewAfterSaveDoesNotChangeWhatIsMerged() {
    const QString speech = save(kText);
    JobHarness harness(service_->settings());
    harness.preview(
        {kText, "静静-女声", "正常-2级", "正常", InputMode::SingleText, {}, "", "", {}});
    QCOMPARE(filesIn(work_->path("语音"), ".ass").size(), 2);
    const MergeSources sources = pickMergeSources(work_->path("语音"));
    QCOMPARE(sources.speech, speech);
    QCOMPARE(sources.subtitles, speech.chopped(4) + ".ass");
}

// Outputs left by a merge that ended early are not taken for results, and a
// save with music is merged with the mix.
void MergeJobTest::staleOutputsAndMusic() {
    const QString music = work_->path("音乐.mp3");
    QVERIFY(QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                         "sine=frequency=500", "-t", "20", "-ac", "2", music}) ==
            0);
    const QString mix = save(kText, music);
    QVERIFY(QFile::exists(work_->path("cache1/" + QFileInfo(mix).fileName())));
    writeFile(work_->path("final.mp4"), "left by a merge that ended early");
    writeFile(work_->path("outputy.mp4"), "left by a merge that ended early");
    const QString video = work_->path("v.mp4");
    QVERIFY(makeVideo(video, 2));
    JobHarness harness(service_->settings());
    mergevsa(harness.context(), harness.mergeRequest(video));
    const QList<QJsonObject> sound = streamsOf(work_->path("视频/含字幕视频.mp4"), "audio");
    QCOMPARE(sound.size(), 1);
    QCOMPARE(sound[0].value("channels").toInt(), 2);
    QVERIFY(qAbs(durationOf(sound[0]) - getLenTime(mix)) <= 0.1);
    QCOMPARE(temporariesIn(*work_), QStringList());
}

void MergeJobTest::subtitlesFitTheFrame_data() {
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<double>("sizePercent");
    QTest::newRow("1920x1080") << QSize(1920, 1080) << 5.5;
    QTest::newRow("1080x1920") << QSize(1080, 1920) << 5.5;
    QTest::newRow("1080x1080 at 4 %") << QSize(1080, 1080) << 4.0;
    QTest::newRow("1080x1080 at 8 %") << QSize(1080, 1080) << 8.0;
}

// A cue of 60 characters burnt into a black video of each shape: the ink lies
// inside the frame's side margins, in at most two lines, and its height
// follows subtitle_size.
void MergeJobTest::subtitlesFitTheFrame() {
    QFETCH(QSize, frame);
    QFETCH(double, sizePercent);
    const QString cue = "春天来了，河边的柳树发出了新芽。孩子们在草地上放风筝，笑声传得很远。"
                        "老师说：读书要专心，思考要深入！这座城市的夜晚安静。";
    QCOMPARE(cue.size(), 60);
    QVERIFY(QDir().mkpath(work_->path("语音")));
    writeFile(work_->path("cue.srt"),
              ("1\n00:00:00,000 --> 00:00:01,000\n" + cue + "\n\n").toUtf8());
    QVERIFY(
        QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-i", work_->path("cue.srt"),
                                     work_->path("语音/1700000000000.ass")}) == 0);
    QVERIFY(QFile::copy(work_->path("system/1s.mp3"), work_->path("语音/1700000000000.mp3")));
    const QString video = work_->path("black.mp4");
    QVERIFY(
        QProcess::execute(
            "ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                       QString("color=c=black:s=%1x%2:r=4").arg(frame.width()).arg(frame.height()),
                       "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", video}) == 0);

    JobHarness harness(service_->settings());
    harness.subtitles.sizePercent = sizePercent;
    mergevsa(harness.context(), harness.mergeRequest(video));

    const QByteArray grey = ffmpegGreyFrame(work_->path("视频/含字幕视频.mp4"), 0.25);
    QCOMPARE(grey.size(), frame.width() * frame.height());
    const double fontSize = std::min(frame.width(), frame.height()) * sizePercent / 100;
    const Ink ink = inkOf(grey, frame.width(), frame.height(), int(fontSize / 3));
    QVERIFY2(ink.pixels > 1000, qPrintable(QString::number(ink.pixels)));
    QVERIFY2(ink.left >= 0.04 * frame.width() && ink.right < 0.96 * frame.width(),
             qPrintable(QString("ink from x %1 to %2").arg(ink.left).arg(ink.right)));
    QVERIFY2(ink.lines.size() <= 2, qPrintable(QString::number(ink.lines.size())));
    // The ink of a line of ideographs stands about as tall as the font size.
    const int lineHeight = ink.lines.first().second - ink.lines.first().first + 1;
    QVERIFY2(lineHeight > 0.6 * fontSize && lineHeight < 1.2 * fontSize,
             qPrintable(QString("line %1 px, font %2 px").arg(lineHeight).arg(fontSize)));
    // At the bottom, 6 % of the height above the edge (the outline adds a little).
    QVERIFY(ink.lines.last().second <= frame.height() * 0.94 + 0.1 * fontSize);
    QVERIFY(ink.lines.last().second > frame.height() * 0.80);
    qInfo("%dx%d at %.1f %%: %d lines, first %d px tall, ink x %d-%d", frame.width(),
          frame.height(), sizePercent, int(ink.lines.size()), lineHeight, ink.left, ink.right);
    static QMap<double, int> heights;
    heights[sizePercent] = lineHeight;
    if (heights.contains(4.0) && heights.contains(8.0)) {
        const double ratio = double(heights[8.0]) / heights[4.0];
        QVERIFY2(ratio > 2 * 0.85 && ratio < 2 * 1.15, qPrintable(QString::number(ratio)));
    }
}

void MergeJobTest::burntInLinesHoldWholeWords_data() {
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QString>("cue");
    QTest::addColumn<QStringList>("lines");
    // Counting characters drew 这座老城的街巷每天都在变化但人情 / 味始终没有改变.
    QTest::newRow("1080x1080") << QSize(1080, 1080)
                               << "这座老城的街巷每天都在变化但人情味始终没有改变"
                               << QStringList{"这座老城的街巷每天都在", "变化但人情味始终没有改变"};
    // And …统一编码并上传相关信 / 息.
    QTest::newRow("1920x1080") << QSize(1920, 1080)
                               << "要求汽车生产企业对每一块出厂电池进行统一编码并上传相关信息"
                               << QStringList{"要求汽车生产企业对每一块出厂",
                                              "电池进行统一编码并上传相关信息"};
}

// A clause too long for one line, in the frame the style dialog and the
// command line show (drawn as the merge burns it in): each line's ink is as
// wide as the whole words it should hold, ideographs being of one width.
void MergeJobTest::burntInLinesHoldWholeWords() {
    QFETCH(QSize, frame);
    QFETCH(QString, cue);
    QFETCH(QStringList, lines);
    JobHarness harness(service_->settings());
    FrameRequest request;
    request.background.colour = "#000000";
    request.background.size = frame;
    request.cues = {{0, 86400, cue}};
    makeFrame(harness.context().media, request, work_->path("drawn.png"));

    const QImage image =
        QImage(work_->path("drawn.png")).convertToFormat(QImage::Format_Grayscale8);
    QCOMPARE(image.size(), frame);
    QByteArray grey;
    for (int y = 0; y < image.height(); ++y)
        grey.append(reinterpret_cast<const char *>(image.constScanLine(y)), image.width());
    const double fontSize =
        std::min(frame.width(), frame.height()) * request.style.sizePercent / 100;
    const Ink ink = inkOf(grey, frame.width(), frame.height(), int(fontSize / 3));
    QCOMPARE(ink.lines.size(), lines.size());
    QList<int> widths;
    int allWidths = 0;
    for (const auto &[left, right] : ink.columns) {
        widths << right - left + 1;
        allWidths += widths.last();
    }
    const double perIdeograph = double(allWidths) / lines.join(QString()).size();
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(qRound(widths[i] / perIdeograph) == lines[i].size(),
                 qPrintable(QString("line %1: %2 px, %3 px an ideograph, %4 expected")
                                .arg(i + 1)
                                .arg(widths[i])
                                .arg(perIdeograph)
                                .arg(lines[i])));
}

void MergeJobTest::badInputsKeepTheEarlierResult_data() {
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("speechFolder");
    QTest::addColumn<FailureKind>("kind");
    QTest::newRow("no video chosen") << "视频路径"
                                     << "saved" << FailureKind::VideoUnreadable;
    QTest::newRow("empty video path") << ""
                                      << "saved" << FailureKind::VideoUnreadable;
    QTest::newRow("missing file") << "不存在.mp4"
                                  << "saved" << FailureKind::VideoUnreadable;
    QTest::newRow("not a video") << "文字.mp4"
                                 << "saved" << FailureKind::VideoUnreadable;
    QTest::newRow("no 语音") << "v.mp4"
                             << "none" << FailureKind::NoSpeechToMerge;
    QTest::newRow("no MP3") << "v.mp4"
                            << "ass only" << FailureKind::NoSpeechToMerge;
    QTest::newRow("a newest MP3 that is none") << "v.mp4"
                                               << "text as mp3" << FailureKind::SpeechUnreadable;
    QTest::newRow("no ASS for the newest MP3") << "v.mp4"
                                               << "newer mp3" << FailureKind::NoSubtitlesForSpeech;
    // Burning nothing in must not pass for a merge.
    QTest::newRow("an ASS without a cue") << "v.mp4"
                                          << "saved" << FailureKind::SubtitlesUnreadable;
    // Its header says 20 s; its pictures end after about a second.
    QTest::newRow("a video cut short") << "cut.mp4"
                                       << "saved with cues" << FailureKind::VideoIncomplete;
}

void MergeJobTest::badInputsKeepTheEarlierResult() {
    QFETCH(QString, video);
    QFETCH(QString, speechFolder);
    QFETCH(FailureKind, kind);
    if (speechFolder != "none") {
        QVERIFY(QDir().mkpath(work_->path("语音")));
        writeFile(work_->path("语音/1700000000000.ass"), "[Script Info]\n");
    }
    if (speechFolder == "saved" || speechFolder == "newer mp3")
        QVERIFY(QFile::copy(work_->path("system/2s.mp3"), work_->path("语音/1700000000000.mp3")));
    if (speechFolder == "saved with cues")
        QVERIFY(QFile::copy(work_->path("system/3s.mp3"), work_->path("语音/1700000000000.mp3")));
    if (speechFolder == "newer mp3")
        QVERIFY(QFile::copy(work_->path("system/1s.mp3"), work_->path("语音/1700000000001.mp3")));
    if (speechFolder == "text as mp3")
        writeFile(work_->path("语音/1700000000000.mp3"), "这不是语音。\n");
    if (speechFolder == "text as mp3" || speechFolder == "saved with cues")
        writeFile(work_->path("语音/1700000000000.ass"),
                  "[Events]\nDialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,你好\n");
    if (video == "cut.mp4") {
        // The index first, so that what is cut off is pictures, not the index.
        QVERIFY(
            ffmpegFixture(work_->path("whole.mp4"),
                          {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=5", "-t", "20", "-c:v",
                           "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart"}));
        QFile whole(work_->path("whole.mp4"));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        writeFile(work_->path("cut.mp4"), whole.read(whole.size() / 6));
    }
    QVERIFY(makeVideo(work_->path("v.mp4"), 1));
    writeFile(work_->path("文字.mp4"), "这不是视频。\n");
    QVERIFY(QDir().mkpath(work_->path("视频")));
    writeFile(work_->path("视频/含字幕视频.mp4"), "an earlier result");

    JobHarness harness(service_->settings());
    const QString videoPath = video.endsWith(".mp4") ? work_->path(video) : video;
    try {
        mergevsa(harness.context(), harness.mergeRequest(videoPath));
        QFAIL("the merge succeeded");
    } catch (const JobFailure &e) {
        QCOMPARE(e.kind(), kind);
    }
    QCOMPARE(readText(work_->path("视频/含字幕视频.mp4")), QString("an earlier result"));
    QCOMPARE(
        QDir(work_->path("视频")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"含字幕视频.mp4"});
    QCOMPARE(temporariesIn(*work_), QStringList());
    QVERIFY(!harness.progressValues().contains(100));
}

void MergeJobTest::badPicturesAreRefusedBeforeTheMerge_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("damage"); // "cut", or the size its header is made to say
    QTest::addColumn<FailureKind>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("a cut JPEG") << "家庭.jpg"
                                << "cut" << FailureKind::BackgroundUnreadable
                                << "背景图片 家庭.jpg 已损坏或不完整";
    QTest::newRow("a cut PNG") << "截图.png"
                               << "cut" << FailureKind::BackgroundUnreadable
                               << "背景图片 截图.png 已损坏或不完整";
    QTest::newRow("a PNG too large")
        << "大图.png"
        << "20000x20000" << FailureKind::BackgroundTooLarge
        << "背景图片 大图.png（20000×20000 像素） 太大：最大可用 16000×16000 像素";
    QTest::newRow("a JPEG too large")
        << "全景.jpg"
        << "20000x3000" << FailureKind::BackgroundTooLarge
        << "背景图片 全景.jpg（20000×3000 像素） 太大：最大可用 16000×16000 像素";
}

// A background picture ffmpeg cannot decode whole (which it would otherwise
// fill with a flat colour) or one too large for it is refused before the
// merge, named, and the earlier result stays.
void MergeJobTest::badPicturesAreRefusedBeforeTheMerge() {
    QFETCH(QString, name);
    QFETCH(QString, damage);
    QFETCH(FailureKind, kind);
    QFETCH(QString, said);
    QVERIFY(QDir().mkpath(work_->path("语音")) && QDir().mkpath(work_->path("视频")));
    QVERIFY(QFile::copy(work_->path("system/2s.mp3"), work_->path("语音/1700000000000.mp3")));
    writeFile(work_->path("语音/1700000000000.ass"),
              "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
              "Effect, Text\nDialogue: 0,0:00:00.00,0:00:01.50,Default,,0,0,0,,背景上的字\n");
    writeFile(work_->path("视频/含字幕视频.mp4"), "an earlier result");

    const bool jpeg = name.endsWith(".jpg");
    QImage drawn(damage == "cut" ? QSize(1280, 960) : QSize(8, 8), QImage::Format_RGB32);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            drawn.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, (x * y) % 256));
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly) && drawn.save(&buffer, jpeg ? "JPG" : "PNG"));
    QByteArray bytes = buffer.data();
    if (damage == "cut") {
        bytes.truncate(bytes.size() * 6 / 10);
    } else {
        // Only the header says the size: the check reads no further.
        const QStringList sides = damage.split('x');
        const int width = sides[0].toInt(), height = sides[1].toInt();
        const auto put = [&bytes](int at, int value, int width) {
            for (int i = 0; i < width; ++i)
                bytes[at + i] = char((value >> (8 * (width - 1 - i))) & 0xFF);
        };
        if (jpeg) {
            const int frame = bytes.indexOf("\xFF\xC0");
            QVERIFY(frame > 0);
            put(frame + 5, height, 2);
            put(frame + 7, width, 2);
        } else {
            put(16, width, 4);
            put(20, height, 4);
        }
    }
    const QString picture = work_->path(name);
    writeFile(picture, bytes);

    const BackgroundChoice background{picture, QString(), QSize(1080, 1920)};
    JobHarness harness(service_->settings());
    try {
        mergevsa(harness.context(), harness.mergeRequest("视频路径", background));
        QFAIL("the merge took the picture");
    } catch (const JobFailure &e) {
        QCOMPARE(e.kind(), kind);
        QVERIFY2(windowText(e).startsWith(said), qPrintable(windowText(e)));
    }
    QCOMPARE(readText(work_->path("视频/含字幕视频.mp4")), QString("an earlier result"));
    QCOMPARE(temporariesIn(*work_), QStringList());
    QVERIFY(!QFile::exists(work_->path("background.png")) &&
            !QFile::exists(work_->path("background.jpg")));
}

// ffprobe is the job's like ffmpeg: missing, it is named as FFmpeg missing
// (not as a bad video); hanging, 停止 ends it within a second.
void MergeJobTest::videoProbeItsRealCause() {
    QVERIFY(QDir().mkpath(work_->path("语音")));
    QVERIFY(QFile::copy(work_->path("system/2s.mp3"), work_->path("语音/1700000000000.mp3")));
    writeFile(work_->path("语音/1700000000000.ass"),
              "[Events]\nDialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,你好\n");
    QVERIFY(makeVideo(work_->path("v.mp4"), 1));
    const QString video = work_->path("v.mp4");
    // A folder with ffmpeg alone, then one whose ffprobe never answers.
    const QString bin = work_->path("bin");
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QFile::link(QStandardPaths::findExecutable("ffmpeg"), bin + "/ffmpeg"));
    const ScopedEnv path("PATH", bin.toLocal8Bit());
    {
        JobHarness harness(service_->settings());
        try {
            mergevsa(harness.context(), harness.mergeRequest(video));
            QFAIL("the merge succeeded without ffprobe");
        } catch (const JobFailure &e) {
            QCOMPARE(e.kind(), FailureKind::FfmpegMissing);
        }
    }
    writeFile(bin + "/ffprobe", "#!/bin/sh\nexec /bin/sleep 60\n");
    QVERIFY(QFile::setPermissions(bin + "/ffprobe", QFile::ReadOwner | QFile::ExeOwner));
    JobHarness harness(service_->settings());
    QElapsedTimer clock;
    std::thread stopper([&] {
        QThread::msleep(500);
        clock.start();
        harness.cancel.cancel();
        harness.runner.killffmpeg();
    });
    FailureKind kind = FailureKind::MediaFailed;
    try {
        mergevsa(harness.context(), harness.mergeRequest(video));
    } catch (const JobFailure &e) {
        kind = e.kind();
    }
    stopper.join();
    QCOMPARE(kind, FailureKind::Cancelled);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    // No child of this program is left waiting (pgrep exits 1 when none matches).
    QVERIFY(QProcess::execute("/usr/bin/pgrep",
                              {"-P", QString::number(QCoreApplication::applicationPid()), "-f",
                               "sleep 60"}) == 1);
    QCOMPARE(temporariesIn(*work_), QStringList());
}

void MergeJobTest::mergedSoundAtTheTarget_data() {
    QTest::addColumn<bool>("savedAtTheTarget");
    QTest::addColumn<QString>("music");
    QTest::addColumn<QString>("instead"); // a speech of tests/data put in the save's place
    QTest::newRow("a save at the target") << true << ""
                                          << "";
    QTest::newRow("a speech saved with loudness off") << false << ""
                                                      << "";
    QTest::newRow("a save with music") << true << "音乐.mp3"
                                       << "";
    // A save at the target whose peaks AAC lifts over the ceiling.
    QTest::newRow("a speech AAC lifts") << true << ""
                                        << "aac-overshoot.mp3";
}

// Whatever level the newest speech was saved at, the video's sound measures
// at the target, its true peaks under the ceiling.
void MergeJobTest::mergedSoundAtTheTarget() {
    QFETCH(bool, savedAtTheTarget);
    QFETCH(QString, music);
    QFETCH(QString, instead);
    if (!music.isEmpty())
        QVERIFY(ffmpegFixture(work_->path(music),
                              {"-f", "lavfi", "-i", "sine=frequency=500", "-t", "20"}));
    const QString speech =
        save(kText + kText, music.isEmpty() ? music : work_->path(music), savedAtTheTarget);
    if (!instead.isEmpty())
        QVERIFY(QFile::remove(speech) &&
                QFile::copy(QString(TALVORIN_SOURCE_DIR) + "/tests/data/" + instead, speech));
    const R128 saved = measureR128(speech);
    const QString video = work_->path("v.mp4");
    QVERIFY(makeVideo(video, 4));
    JobHarness harness(service_->settings());
    mergevsa(harness.context(), harness.mergeRequest(video));
    const R128 merged = measureR128(work_->path("视频/含字幕视频.mp4"));
    QVERIFY2(qAbs(merged.integrated + 16) <= 1.0 && merged.truePeak <= -1.5,
             qPrintable(QString("merged %1 LUFS, %2 dBTP; saved %3 LUFS")
                            .arg(merged.integrated)
                            .arg(merged.truePeak)
                            .arg(saved.integrated)));
}

QTEST_GUILESS_MAIN(MergeJobTest)
#include "tst_mergejob.moc"
