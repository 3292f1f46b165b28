/*
 * Edits a subtitle style and shows it on a preview picture drawn in the background. A changed
 * control restarts a short timer; when it fires, the window's thread copies the request and the
 * control values for a drawing thread, which writes an image into the work folder, loads it and
 * posts it back to drawn(). busy_ and again_ are used on the window's thread only and keep
 * drawings one at a time. still_ is used on the drawing thread only, and the join before each new
 * thread hands it on to the next.
 */
#include "app/subtitlestyledialog.h"

#include "app/windowtext.h"
#include "config/settings.h"
#include "core/jobfailure.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvorin::app {

namespace {
// Long enough to take a run of arrow presses as one change.
const int kDebounceMs = 150;
const QSize kPictureBox(360, 360);

QColor qColour(const media::Rgb &c) {
    return QColor(c.red, c.green, c.blue);
}

// Text is black where qGray is above 128, else white: yellow (255, 255, 0) gives 215 and black,
// red (255, 0, 0) gives 87 and white.
void showColour(QPushButton *button, const media::Rgb &c) {
    button->setText(qColour(c).name().toUpper());
    button->setStyleSheet(
        QString("QPushButton { background: %1; color: %2; }")
            .arg(qColour(c).name(), qGray(qColour(c).rgb()) > 128 ? "black" : "white"));
}
} // namespace

SubtitleStyleDialog::SubtitleStyleDialog(const media::SubtitleStyle &style,
                                         jobs::FrameRequest frame, QWidget *parent)
    : QDialog(parent), fontBox(new QFontComboBox(this)), sizeBox(new QDoubleSpinBox(this)),
      colourButton(new QPushButton(this)), outlineButton(new QPushButton(this)),
      positionBox(new QComboBox(this)), marginBox(new QDoubleSpinBox(this)),
      timeBox(new QDoubleSpinBox(this)), request_(std::move(frame)), colour_(style.colour),
      outline_(style.outlineColour), picture_(new QLabel(this)), notice_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("字幕样式"));
    // Only fonts that hold Chinese: the subtitles are Chinese.
    fontBox->setWritingSystem(QFontDatabase::SimplifiedChinese);
    fontBox->setEditable(false);
    fontBox->setCurrentFont(QFont(style.font));
    sizeBox->setRange(1, 30);
    sizeBox->setDecimals(1);
    sizeBox->setSingleStep(0.5);
    sizeBox->setSuffix(QStringLiteral(" %"));
    sizeBox->setValue(style.sizePercent);
    showColour(colourButton, colour_);
    showColour(outlineButton, outline_);
    // The order of the items has to match the values of media::SubtitlePosition, because the index
    // is cast to and from it here and in style().
    positionBox->addItems({QStringLiteral("底部"), QStringLiteral("中部"), QStringLiteral("顶部")});
    positionBox->setCurrentIndex(static_cast<int>(style.position));
    marginBox->setRange(0, 40);
    marginBox->setDecimals(1);
    marginBox->setSuffix(QStringLiteral(" %"));
    marginBox->setValue(style.marginPercent);
    // The range comes before the value, since a spin box clamps what it is given: under the
    // default maximum of 99.99 a time of 200 would be cut. Likewise a margin of 45 shows, and is
    // saved, as 40.
    timeBox->setRange(0, 86400);
    timeBox->setDecimals(1);
    timeBox->setSuffix(QStringLiteral(" 秒"));
    timeBox->setSpecialValueText(QStringLiteral("视频中间"));
    timeBox->setValue(request_.at.value_or(0));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("字体："), fontBox);
    form->addRow(QStringLiteral("字号（画面短边的百分比）："), sizeBox);
    form->addRow(QStringLiteral("文字颜色："), colourButton);
    form->addRow(QStringLiteral("描边颜色："), outlineButton);
    form->addRow(QStringLiteral("位置："), positionBox);
    form->addRow(QStringLiteral("边距（画面高度的百分比）："), marginBox);
    form->addRow(QStringLiteral("预览画面："), timeBox);
    picture_->setFixedSize(kPictureBox);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setStyleSheet(QStringLiteral("background: #202020; color: #c0c0c0"));
    picture_->setText(QStringLiteral("正在生成预览…"));
    notice_->setWordWrap(true);
    notice_->setStyleSheet(QStringLiteral("color: #b00000"));
    notice_->hide();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // accept is virtual, so this connection runs the override that saves the style first.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *columns = new QHBoxLayout;
    columns->addLayout(form);
    columns->addWidget(picture_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(notice_);
    layout->addWidget(buttons);

    debounce_.setSingleShot(true);
    debounce_.setInterval(kDebounceMs);
    connect(&debounce_, &QTimer::timeout, this, &SubtitleStyleDialog::startDrawing);
    // The controls are connected after their first values are set, so filling them in asks for no
    // redraw; startDrawing() below draws the first frame.
    connect(fontBox, &QFontComboBox::currentFontChanged, this, &SubtitleStyleDialog::redrawSoon);
    for (QDoubleSpinBox *box : {sizeBox, marginBox, timeBox})
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
                &SubtitleStyleDialog::redrawSoon);
    connect(positionBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SubtitleStyleDialog::redrawSoon);
    connect(colourButton, &QPushButton::clicked, this,
            [this] { pickColour(colourButton, &colour_); });
    connect(outlineButton, &QPushButton::clicked, this,
            [this] { pickColour(outlineButton, &outline_); });
    startDrawing();
}

SubtitleStyleDialog::~SubtitleStyleDialog() {
    // A frame still being drawn is abandoned: its ffmpeg ends, its thread too.
    closing_.cancel();
    // Without this the join would wait for ffmpeg to finish. The join has to come before the
    // members go: the thread uses work_, runner_ and still_, and destroying a joinable std::thread
    // ends the program.
    runner_.killffmpeg();
    if (drawing_.joinable())
        drawing_.join();
}

media::SubtitleStyle SubtitleStyleDialog::style() const {
    media::SubtitleStyle style;
    style.font = fontBox->currentFont().family();
    style.sizePercent = sizeBox->value();
    style.colour = colour_;
    style.outlineColour = outline_;
    style.position = static_cast<media::SubtitlePosition>(positionBox->currentIndex());
    style.marginPercent = marginBox->value();
    return style;
}

void SubtitleStyleDialog::accept() {
    if (!config::saveSubtitleStyle(style())) {
        notice_->setText(QStringLiteral("无法把字幕样式写入设置文件：请检查设置文件的权限"));
        notice_->show();
        return;
    }
    QDialog::accept();
}

void SubtitleStyleDialog::pickColour(QPushButton *button, media::Rgb *colour) {
    const QColor chosen = QColorDialog::getColor(qColour(*colour), this, button->text());
    // An invalid colour means the colour dialog was cancelled.
    if (!chosen.isValid())
        return;
    *colour = {chosen.red(), chosen.green(), chosen.blue()};
    showColour(button, *colour);
    redrawSoon();
}

// Starting a running timer begins its interval again: changes at 0, 100 and 200 ms give one
// drawing, at 350 ms.
void SubtitleStyleDialog::redrawSoon() {
    debounce_.start();
}

void SubtitleStyleDialog::startDrawing() {
    // However many changes arrive during a drawing, they leave one flag and so cause one more
    // drawing, with the values the controls have by then.
    if (busy_) {
        again_ = true;
        return;
    }
    // The previous thread has posted its result but may not have returned yet, and assigning over
    // a joinable std::thread would call std::terminate.
    if (drawing_.joinable())
        drawing_.join();
    busy_ = true;
    jobs::FrameRequest request = request_;
    // Widgets may be read on the window's thread only, so the values are taken here and the thread
    // gets copies.
    request.style = style();
    if (timeBox->value() > 0)
        request.at = timeBox->value();
    else
        request.at.reset();
    media::MediaContext media;
    media.work = core::WorkLayout(work_.path());
    media.runner = &runner_;
    media.sleep = [this](double s) { closing_.sleep(s); };
    drawing_ = std::thread([this, request, media] {
        QImage image;
        QString problem;
        const QString out = work_.filePath("shown.bmp");
        // An exception leaving the thread's function would end the program, so a failure travels
        // to drawn() as text.
        try {
            jobs::makeFrame(media, onStill(media, request), out);
            image.load(out);
        } catch (const core::JobFailure &e) {
            problem = windowText(e);
        } catch (const std::exception &) {
            problem = windowUnforeseenFailureText();
        }
        // The queued call runs drawn() on the window's thread, where the widgets and flags may be
        // touched.
        if (!closing_.cancelled())
            QMetaObject::invokeMethod(
                this, [this, image, problem] { drawn(image, problem); }, Qt::QueuedConnection);
    });
}

jobs::FrameRequest SubtitleStyleDialog::onStill(const media::MediaContext &media,
                                                jobs::FrameRequest request) {
    // A colour costs nothing to draw again.
    if (request.videoPath.isEmpty() && request.background.picture.isEmpty())
        return request;
    const Still wanted{request.videoPath,
                       request.background.picture,
                       request.background.size,
                       request.at,
                       QString(),
                       QSize()};
    // A change of font or colour matches the old still and skips this; moving the time from the
    // middle to 12 s does not.
    if (still_.videoPath != wanted.videoPath ||
        still_.backgroundPicture != wanted.backgroundPicture ||
        still_.backgroundSize != wanted.backgroundSize || still_.at != wanted.at) {
        // The picture alone, at the size of the video to be made and the
        // time asked.
        jobs::FrameRequest bare = request;
        // The still must hold no subtitles, or the old style would show beneath the new one.
        bare.cues.clear();
        const QString picture = work_.filePath("still.png");
        jobs::makeFrame(media, bare, picture);
        // Recorded only once makeFrame has returned: if it throws, the next drawing tries this
        // still again.
        still_ = wanted;
        still_.picture = picture;
        still_.size = QImage(picture).size();
    }
    request.videoPath.clear();
    request.background = {still_.picture, QString(), still_.size};
    request.at = 0;
    return request;
}

void SubtitleStyleDialog::drawn(const QImage &image, const QString &problem) {
    // Cleared before startDrawing(), which would otherwise only set again_ and return, leaving no
    // drawing to follow. The outdated frame is dropped without frameDrawn.
    busy_ = false;
    if (again_) {
        again_ = false;
        startDrawing();
        return;
    }
    notice_->setVisible(!problem.isEmpty());
    notice_->setText(problem.isEmpty() ? QString() : "无法生成预览：" + problem);
    // After a failure the last good picture stays. frame_ keeps the full size; only the label's
    // copy is scaled, 1920x1080 to 360x202.
    if (!image.isNull()) {
        frame_ = image;
        picture_->setPixmap(QPixmap::fromImage(
            image.scaled(kPictureBox, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    emit frameDrawn();
}

} // namespace talvorin::app
