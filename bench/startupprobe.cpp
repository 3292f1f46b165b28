/*
 * Hooks an event filter onto a widget's native window, so that an expose event with the window
 * really showing prints one line and ends the event loop.
 */
#include "bench/startupprobe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>
#include <cstdio>

namespace {
class ExposeWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            std::puts("shown");
            std::fflush(stdout);
            QCoreApplication::exit(0);
        }
        // Not consumed, so the window still handles its expose event.
        return false;
    }
};
} // namespace

void reportWhenShown(QWidget &widget) {
    widget.winId(); // creates the native window, so its handle exists
    widget.windowHandle()->installEventFilter(new ExposeWatch(&widget));
}
