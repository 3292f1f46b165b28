// The preview player on Qt Multimedia, built as a plugin of its own.
#include "app/previewplayer.h"

#include <QAudioDeviceInfo>
#include <QMediaPlayer>
#include <QMediaPlaylist>
#include <QObject>
#include <QUrl>
#include <functional>
#include <utility>

namespace talvorin::app {

namespace {

// Plays preview files through one QMediaPlayer fed from a growing playlist. The plugin class at
// the end is the factory: it makes a player, whose user then hands in two functions through
// setListeners, and Qt's state and error signals are passed on to them.
class MediaPreviewPlayer : public QObject, public PreviewPlayer {
    Q_OBJECT
    Q_INTERFACES(talvorin::app::PreviewPlayer)

public:
    explicit MediaPreviewPlayer(QObject *parent)
        : QObject(parent), playlist_(new QMediaPlaylist(this)), player_(new QMediaPlayer(this)) {
        player_->setPlaylist(playlist_);
        player_->setVolume(80);
        // Until setListeners is called the function is empty, and calling it would throw. Pausing
        // and stopping both report false.
        connect(player_, &QMediaPlayer::stateChanged, this, [this](QMediaPlayer::State state) {
            if (playingChanged_)
                playingChanged_(state == QMediaPlayer::PlayingState);
        });
        // In QMediaPlayer error names both a getter and a signal, so the overload has to be
        // picked.
        connect(player_, qOverload<QMediaPlayer::Error>(&QMediaPlayer::error), this, [this] {
            if (failed_)
                failed_(player_->errorString());
        });
    }

    void setListeners(std::function<void(bool)> playingChanged,
                      std::function<void(const QString &)> failed) override {
        playingChanged_ = std::move(playingChanged);
        failed_ = std::move(failed);
    }

    void play(const QString &path) override {
        playlist_->addMedia(QUrl::fromLocalFile(path));
        // With two files already listed, the new one makes mediaCount 3 and gets index 2. Without
        // this step play would go on with the entry that was current.
        playlist_->setCurrentIndex(playlist_->mediaCount() - 1);
        player_->play();
    }
    void stop() override { player_->stop(); }
    bool isPlaying() const override { return player_->state() == QMediaPlayer::PlayingState; }
    // Without an output device the media framework plays into nothing and
    // only warns on standard error.
    QString cannotBeHeard() const override {
        return QAudioDeviceInfo::defaultOutputDevice().isNull()
                   ? QStringLiteral("没有找到声卡或音频服务")
                   : QString();
    }

private:
    QMediaPlaylist *playlist_;
    QMediaPlayer *player_;
    std::function<void(bool)> playingChanged_;
    std::function<void(const QString &)> failed_;
};

} // namespace

class MediaPlayerPlugin : public QObject, public PreviewPlayerFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PreviewPlayerFactory_iid)
    Q_INTERFACES(talvorin::app::PreviewPlayerFactory)

public:
    // The parent owns the player and deletes it; with a null parent that falls to the caller.
    QObject *createPlayer(QObject *parent) override { return new MediaPreviewPlayer(parent); }
};

} // namespace talvorin::app

#include "mediaplayerplugin.moc"
