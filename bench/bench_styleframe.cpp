// How soon the subtitle style dialog shows a change: the time from a change
// of a control to the new frame drawn, on a 60-second 1080x1920 video (the
// frame from its middle) and on a 1080x1920 picture. Target: within 1 s.
#include "app/subtitlestyledialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::jobs;
using namespace talvorin::app;

namespace {
const double kTargetSeconds = 1.0;

bool run(const QStringList &args) {
    return QProcess::execute("ffmpeg",
                             QStringList{"-nostdin", "-loglevel", "error", "-y"} + args) == 0;
}

// Seconds from each change to its frame, over `changes` changes of the
// position and the size (the 150 ms the dialog waits for more changes
// included); the first frame's time separately.
void measure(const char *name, const FrameRequest &request) {
    QElapsedTimer clock;
    clock.start();
    SubtitleStyleDialog dialog(SubtitleStyle(), request, nullptr);
    QSignalSpy drawn(&dialog, &SubtitleStyleDialog::frameDrawn);
    if (!drawn.wait(60000)) {
        std::printf("%s: no frame drawn\n", name);
        return;
    }
    const double first = clock.elapsed() / 1000.0;
    std::vector<double> times;
    for (int i = 0; i < 10; ++i) {
        clock.restart();
        if (i % 2 == 0)
            dialog.positionBox->setCurrentIndex((dialog.positionBox->currentIndex() + 1) % 3);
        else
            dialog.sizeBox->setValue(dialog.sizeBox->value() == 5.5 ? 7 : 5.5);
        if (!drawn.wait(60000)) {
            std::printf("%s: a change drew no frame\n", name);
            return;
        }
        times.push_back(clock.elapsed() / 1000.0);
    }
    std::sort(times.begin(), times.end());
    std::printf("%s\n", name);
    std::printf("  first frame          %.3f s\n", first);
    std::printf("  change to frame      median %.3f s, worst %.3f s (target <= %.1f s: %s)\n",
                times[times.size() / 2], times.back(), kTargetSeconds,
                times.back() <= kTargetSeconds ? "met" : "missed");
}
} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir work;
    const QString video = work.filePath("vertical.mp4");
    const QString picture = work.filePath("cover.png");
    if (!run({"-f", "lavfi", "-i", "testsrc2=size=1080x1920:rate=25", "-t", "60", "-pix_fmt",
              "yuv420p", video}) ||
        !run({"-f", "lavfi", "-i", "testsrc=size=1600x1200:rate=1", "-frames:v", "1", picture})) {
        std::fprintf(stderr, "cannot make the inputs\n");
        return 1;
    }
    const QList<AssCue> cue{{0, 86400, "字幕样式预览：这一条字幕比较长，可能要分成两行显示"}};
    FrameRequest fromVideo;
    fromVideo.videoPath = video;
    fromVideo.cues = cue;
    FrameRequest fromPicture;
    fromPicture.background.picture = picture;
    fromPicture.cues = cue;
    measure("60 s 1080x1920 video, its middle", fromVideo);
    measure("1080x1920 from a picture", fromPicture);
    return 0;
}
