#include "app/draftkeeper.h"

#include <QDir>
#include <QFileInfo>

namespace talvorin::app {

namespace {
// From the first change to its draft: a crash loses no more than this, and a
// burst of typing costs one snapshot.
const int kDraftDelayMs = 400;
} // namespace

DraftKeeper::DraftKeeper(QString path, std::function<jobs::Project()> snapshot, QObject *parent)
    : QObject(parent), path_(std::move(path)), snapshot_(std::move(snapshot)),
      writer_([this](const QString &file, bool written) {
          QMetaObject::invokeMethod(
              this,
              [this, file, written] {
                  // Said once, not at every keystroke's draft, until one is written.
                  if (!written && !failing_)
                      emit notWritten("无法保存草稿 " + file +
                                      "：请检查设置文件夹的权限和磁盘空间");
                  failing_ = !written;
              },
              Qt::QueuedConnection);
      }) {
    timer_.setSingleShot(true);
    timer_.setInterval(kDraftDelayMs);
    connect(&timer_, &QTimer::timeout, this, &DraftKeeper::write);
}

void DraftKeeper::changed() {
    // Not restarted by later changes: while the user types on, a draft is
    // still written every moment.
    if (!timer_.isActive())
        timer_.start();
}

void DraftKeeper::flush() {
    if (timer_.isActive()) {
        timer_.stop();
        write();
    }
    writer_.flush();
}

void DraftKeeper::write() {
    // The JSON is made on the writer's thread, from this copy; the settings
    // folder it goes to may not be there yet (nothing written the settings).
    const jobs::Project project = snapshot_();
    const QString folder = QFileInfo(path_).absolutePath();
    writer_.write(path_, [project, folder] {
        QDir().mkpath(folder);
        return jobs::projectJson(project);
    });
}

} // namespace talvorin::app
