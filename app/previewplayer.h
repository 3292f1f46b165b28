#pragma once

#include <QString>
#include <QtPlugin>
#include <functional>

class QObject;

namespace talvorin::app {

// The preview's player. It lives in a plugin loaded on the first preview: the
// media framework and the sound libraries it brings cost the window's start
// more than everything else it draws.
class PreviewPlayer {
public:
    virtual ~PreviewPlayer() = default;
    // Told on the player's thread when playing starts or stops, and with the
    // framework's reason when it cannot play; empty functions tell no one.
    virtual void setListeners(std::function<void(bool playing)> playingChanged,
                              std::function<void(const QString &reason)> failed) = 0;
    // Appends the MP3 to the playlist and plays it; earlier previews stay listed.
    virtual void play(const QString &path) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    // Why nothing would be heard (no sound card or sound service to play
    // on); empty when there is one.
    virtual QString cannotBeHeard() const = 0;
};

// What the plugin's root object offers: players, at volume 80, owned by
// parent: QObjects that implement PreviewPlayer.
class PreviewPlayerFactory {
public:
    virtual ~PreviewPlayerFactory() = default;
    virtual QObject *createPlayer(QObject *parent) = 0;
};

} // namespace talvorin::app

#define PreviewPlayer_iid "org.talvorin.PreviewPlayer/1.1"
#define PreviewPlayerFactory_iid "org.talvorin.PreviewPlayerFactory/1.0"
Q_DECLARE_INTERFACE(talvorin::app::PreviewPlayer, PreviewPlayer_iid)
Q_DECLARE_INTERFACE(talvorin::app::PreviewPlayerFactory, PreviewPlayerFactory_iid)
