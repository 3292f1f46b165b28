#include "mywindow2.h"

#include <QPixmap>

MyWindow2::MyWindow2() : QWidget(nullptr), label_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("一起赚钱"));
    resize(300, 400);
    label_->setGeometry(0, 0, 300, 400);
    label_->setPixmap(QPixmap(QStringLiteral("./system/zhuanqian.png")));
}
