#include "app/mywindow2.h"

#include "core/version.h"

#include <QPixmap>

namespace talvorin::app {

MyWindow2::MyWindow2()
    : QWidget(nullptr), label_(new QLabel(this)),
      version_(new QLabel("Talvorin 版本 " + core::versionText(), this)) {
    setWindowTitle(QStringLiteral("一起赚钱"));
    resize(300, 400);
    label_->setGeometry(0, 0, 300, 400);
    label_->setPixmap(QPixmap(QStringLiteral("./system/zhuanqian.png")));
    // The version is told here, along the picture's foot, and by --version;
    // never in the window's title.
    version_->setGeometry(0, 378, 300, 22);
    version_->setAlignment(Qt::AlignCenter);
    version_->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 180); color: #333;"));
}

} // namespace talvorin::app
