/*
 * Both widgets cut their text with "…" to the width they have and offer the whole text as a
 * tooltip. Each has one function that computes the cut text, and comparing its result with the
 * full text tells whether anything is hidden. The status bar renews its tooltip when the message
 * or the width changes, while the label compares at the moment of the hover or the press.
 */
#include "app/elidedtext.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QTextDocument>
#include <QToolTip>

namespace talvorin::app {

namespace {
// A long message wraps in its tooltip instead of running off the screen.
QString wrapping(const QString &text) {
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}
} // namespace

ElidingStatusBar::ElidingStatusBar(QWidget *parent) : QStatusBar(parent) {
    // The window has a fixed size: a grip would only take the message's room.
    setSizeGripEnabled(false);
    connect(this, &QStatusBar::messageChanged, this, &ElidingStatusBar::updateToolTip);
}

// Six pixels stay free on either side: a bar 400 pixels wide gives its message 388.
QRect ElidingStatusBar::messageRect() const {
    // Where QStatusBar draws its message when it holds no widgets.
    return QRect(6, 0, width() - 12, height());
}

QString ElidingStatusBar::shownMessage() const {
    return fontMetrics().elidedText(currentMessage(), Qt::ElideRight, messageRect().width());
}

// The base class is not called, as it would draw the message uncut; the panel behind the text is
// therefore drawn here too.
void ElidingStatusBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    if (currentMessage().isEmpty())
        return;
    painter.setPen(palette().windowText().color());
    painter.drawText(messageRect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     shownMessage());
}

void ElidingStatusBar::resizeEvent(QResizeEvent *event) {
    QStatusBar::resizeEvent(event);
    updateToolTip();
}

void ElidingStatusBar::mousePressEvent(QMouseEvent *event) {
    if (!toolTip().isEmpty())
        QToolTip::showText(event->globalPos(), toolTip(), this);
    QStatusBar::mousePressEvent(event);
}

void ElidingStatusBar::updateToolTip() {
    // An empty tooltip stands for "nothing is hidden", which mousePressEvent relies on.
    setToolTip(shownMessage() == currentMessage() ? QString() : wrapping(currentMessage()));
}

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent) {}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const {
    // Room for a few characters around the "…"; the row gives the rest.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("……")) * 2,
                 QLabel::minimumSizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(palette().windowText().color());
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine,
                     shownText());
}

bool ElidedLabel::event(QEvent *event) {
    // Text that fits falls through to QLabel, so a tooltip set on the label still works.
    if (event->type() == QEvent::ToolTip && shownText() != text()) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), wrapping(text()), this);
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::mousePressEvent(QMouseEvent *event) {
    if (shownText() != text())
        QToolTip::showText(event->globalPos(), wrapping(text()), this);
    QLabel::mousePressEvent(event);
}

} // namespace talvorin::app
