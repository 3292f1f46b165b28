#pragma once

#include <QLabel>
#include <QStatusBar>

namespace talvorin::app {

// A status bar whose message, when longer than the bar, is shown cut with
// "…": the whole text is its tooltip, shown on a hover or a click.
class ElidingStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit ElidingStatusBar(QWidget *parent = nullptr);
    // The message as the bar shows it.
    QString shownMessage() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QRect messageRect() const;
    void updateToolTip();
};

// A label for a path or a name of any length: it takes what room its row
// leaves, shows its text cut with "…" where it does not fit, and the whole
// text as its tooltip (on a hover or a click). text() stays the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    // The text as the label shows it.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

} // namespace talvorin::app
