#pragma once

#include "core/wholefile.h"
#include "jobs/projectfile.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace talvorin::app {

// Keeps the window's work in its draft file: a moment after a change the
// window's state is taken (on the GUI thread, where it is cheap) and written
// whole on a thread of its own, so typing never waits for the disk, and a
// crash or kill -9 loses at most that moment.
class DraftKeeper : public QObject {
    Q_OBJECT
public:
    // snapshot: the window's state now.
    DraftKeeper(QString path, std::function<jobs::Project()> snapshot, QObject *parent);
    // Writes now what changed since the last draft and waits until it is on
    // the disk (the window calls it before its widgets go).
    void flush();

public slots:
    // Something kept in the draft changed.
    void changed();

signals:
    // The draft could not be written, in words for the status bar.
    void notWritten(const QString &text);

private:
    void write();

    QString path_;
    std::function<jobs::Project()> snapshot_;
    QTimer timer_;
    // The last draft could not be written (and that was said).
    bool failing_ = false;
    core::BackgroundWriter writer_;
};

} // namespace talvorin::app
