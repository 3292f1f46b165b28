// The window stays responsive: it saves a long text from the real window
// (offscreen), then edits a 20,000-character text for a few seconds as a fast
// typist would while its drafts are written; each time it probes the event
// loop every 10 ms and prints the longest gap between two probes (targets:
// under 100 ms while a save runs, under 50 ms while editing).
#include "app/mainwindow.h"
#include "config/settings.h"
#include "support/jobharness.h"
#include "support/speechdfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace talvorin::core;
using namespace talvorin::tts;
using namespace talvorin::media;
using namespace talvorin::config;
using namespace talvorin::jobs;
using namespace talvorin::app;
using namespace talvorin::testsupport;

namespace {

// The longest gap between two runs of a 10 ms timer while it is started.
class LoopProbe {
public:
    LoopProbe() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.elapsed() - last_);
            last_ = clock_.elapsed();
        });
    }
    void start() {
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    void stop() { timer_.stop(); }
    qint64 longest() const { return longest_; }
    double seconds() const { return clock_.isValid() ? clock_.elapsed() / 1000.0 : 0; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

void saveALongText(QApplication &app, const AppSettings &settings) {
    MyMainWindow window(settings);
    QString text;
    while (text.size() < 3000)
        text += "界面在保存的时候也要随时响应。\n";
    window.textEdit->setText(text);
    LoopProbe probe;
    QObject::connect(window.pushButton_4, &QPushButton::clicked, [&] { probe.start(); });
    QTimer::singleShot(0, window.pushButton_4, &QPushButton::click);
    QTimer finished;
    // The running job's button stays pressable (it reads 停止): the job's
    // end is what counts.
    QObject::connect(&finished, &QTimer::timeout, [&] {
        if (probe.seconds() > 0 && !window.jobRunning())
            app.quit();
    });
    finished.start(50);
    app.exec();
    std::printf("save               %.3f s, progress bar at %d\n", probe.seconds(),
                window.progressBar->value());
    std::printf("longest loop gap   %lld ms (target < 100 ms: %s)\n",
                static_cast<long long>(probe.longest()), probe.longest() < 100 ? "met" : "missed");
}

// Types into a 20,000-character text for a few seconds: characters at the
// cursor about every 30 ms, now and then a deletion or a jump elsewhere.
void editALongText(QApplication &app, const AppSettings &settings) {
    MyMainWindow window(settings);
    window.show();
    QString text;
    while (text.size() < 20000)
        text +=
            QString("第%1句，写旁白的人一写就是几个小时，草稿不能让打字卡顿。").arg(text.size()) +
            (text.size() % 600 < 30 ? "\n" : "");
    window.textEdit->setPlainText(text.left(20000));
    QApplication::processEvents();
    const QString draftFolder = QFileInfo(settingsFilePath()).absolutePath();
    QFileSystemWatcher drafts;
    QDir().mkpath(draftFolder);
    drafts.addPath(draftFolder);
    int draftsWritten = 0;
    QObject::connect(&drafts, &QFileSystemWatcher::directoryChanged, [&] { ++draftsWritten; });

    QRandomGenerator random(20000);
    int edits = 0;
    QTimer typist;
    typist.setInterval(30);
    QObject::connect(&typist, &QTimer::timeout, [&] {
        ++edits;
        if (edits % 40 == 0) {
            QTextCursor cursor = window.textEdit->textCursor();
            cursor.setPosition(random.bounded(window.textEdit->document()->characterCount() - 1));
            window.textEdit->setTextCursor(cursor);
        } else if (edits % 15 == 0) {
            QTest::keyClick(window.textEdit, Qt::Key_Backspace);
        } else {
            QTest::sendKeyEvent(QTest::Click, window.textEdit, Qt::Key_unknown,
                                QString(QChar(0x4E00 + random.bounded(0x5000))), Qt::NoModifier);
        }
    });
    LoopProbe probe;
    probe.start();
    typist.start();
    double typed = 0;
    QTimer::singleShot(6000, Qt::PreciseTimer, &app, [&] {
        typist.stop();
        probe.stop();
        typed = probe.seconds();
        // Past the moment after the last edit: the last draft is due.
        QTimer::singleShot(1500, &app, &QApplication::quit);
    });
    app.exec();
    QFile draft(draftFolder + "/draft.talvorin");
    const bool current =
        draft.open(QIODevice::ReadOnly) &&
        QJsonDocument::fromJson(draft.readAll()).object().value("text").toString() ==
            window.textEdit->toPlainText();
    std::printf("editing 20,000 characters: %d edits in %.1f s, %d draft writes seen, the last "
                "draft %s\n",
                edits, typed, draftsWritten,
                current ? "holds the text as typed" : "does NOT hold the text as typed");
    std::printf("longest loop gap   %lld ms (target < 50 ms: %s)\n",
                static_cast<long long>(probe.longest()), probe.longest() < 50 ? "met" : "missed");
}

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SpeechdFixture service;
    if (!service.isRunning()) {
        std::fprintf(stderr, "the local speech service did not start\n");
        return 1;
    }
    WorkDir work;
    AppSettings settings;
    settings.services = service.settings();
    saveALongText(app, settings);
    editALongText(app, settings);
    return 0;
}
