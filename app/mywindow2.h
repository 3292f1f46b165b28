#pragma once

#include <QLabel>
#include <QWidget>

namespace talvorin::app {

// The promotion window: a picture in a label, shown on demand.
class MyWindow2 : public QWidget {
    Q_OBJECT
public:
    MyWindow2();
    QLabel *pictureLabel() const { return label_; }
    // "Talvorin 版本 1.0.0 (a1b2c3d)" along the picture's foot.
    QLabel *versionLabel() const { return version_; }

private:
    QLabel *label_;
    QLabel *version_;
};

} // namespace talvorin::app
