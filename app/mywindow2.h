#pragma once

#include <QLabel>
#include <QWidget>

// The promotion window: a picture in a label, shown on demand.
class MyWindow2 : public QWidget {
    Q_OBJECT
public:
    MyWindow2();
    QLabel *pictureLabel() const { return label_; }

private:
    QLabel *label_;
};
