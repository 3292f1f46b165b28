#pragma once

#include "core/cancelflag.h"
#include "jobs/framejob.h"
#include "media/mediarunner.h"
#include "media/styledass.h"

#include <QDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <thread>

class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLabel;
class QPushButton;

namespace talvorin::app {

// 字幕样式: the look of the burnt-in subtitles, seen on a frame of the video
// to be merged (or of its background) with the longest cue drawn as the
// merge will burn it. 确定 saves the style to the settings; 取消 changes
// nothing.
class SubtitleStyleDialog : public QDialog {
    Q_OBJECT
public:
    // frame: what the picture is drawn from (the video or the background,
    // the cues); its style and time are the dialog's.
    SubtitleStyleDialog(const media::SubtitleStyle &style, jobs::FrameRequest frame,
                        QWidget *parent);
    ~SubtitleStyleDialog() override;

    // The style as the controls stand.
    media::SubtitleStyle style() const;
    // The newest frame drawn; null until the first is.
    QImage frame() const { return frame_; }

    // Saves the style and closes; a settings file that cannot be written
    // keeps the dialog open and says so.
    void accept() override;

    QFontComboBox *fontBox;
    QDoubleSpinBox *sizeBox;
    QPushButton *colourButton;
    QPushButton *outlineButton;
    QComboBox *positionBox;
    QDoubleSpinBox *marginBox;
    // Seconds into the video; its lowest value stands for the middle.
    QDoubleSpinBox *timeBox;

signals:
    // A frame was drawn for the controls as they stood when it was asked for.
    void frameDrawn();

private:
    void redrawSoon();
    void startDrawing();
    void drawn(const QImage &image, const QString &problem);
    void pickColour(QPushButton *button, media::Rgb *colour);
    // On the drawing thread: the request with its picture replaced by the
    // still (taken first when the picture or the time changed).
    jobs::FrameRequest onStill(const media::MediaContext &media, jobs::FrameRequest request);

    // The request's picture (footage at the time asked, or a background
    // picture) as a still at the made video's size: a change of style draws
    // on it instead of seeking in the video or scaling the picture again.
    struct Still {
        QString videoPath;
        QString backgroundPicture;
        QSize backgroundSize;
        std::optional<double> at;
        QString picture;
        QSize size;
    };
    jobs::FrameRequest request_;
    Still still_;
    media::Rgb colour_;
    media::Rgb outline_;
    QLabel *picture_;
    QLabel *notice_;
    QImage frame_;
    QTimer debounce_;
    // The frame is drawn by ffmpeg on a thread of its own, in a folder of
    // its own, one at a time; a change meanwhile draws again after it.
    QTemporaryDir work_;
    media::MediaRunner runner_{true};
    core::CancelFlag closing_;
    std::thread drawing_;
    bool busy_ = false;
    bool again_ = false;
};

} // namespace talvorin::app
