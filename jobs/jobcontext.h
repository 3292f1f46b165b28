#pragma once

#include "cancelflag.h"
#include "mediacontext.h"
#include "musicmix.h"
#include "requestgate.h"
#include "servicesettings.h"
#include "styledass.h"

#include <QString>
#include <functional>

// Everything a job reaches besides its inputs and the work folders.
struct JobContext {
    ServiceSettings settings;
    MediaContext media;
    // Hands a finished preview to the player (on the GUI thread).
    std::function<void(const QString &)> play;
    // Tells the user how a job that succeeded ended (the status bar).
    std::function<void(const QString &)> showStatus;
    // Set when the window closes: the job stops at its next sleep or request.
    const CancelFlag *cancel = nullptr;
    // How a save lays music under the voice, and how a merge styles the
    // subtitles it burns in.
    MixLevels mix;
    SubtitleStyle subtitles;
    // Caps the requests in flight across the jobs that share it; none for
    // the window's one job at a time.
    RequestGate *gate = nullptr;
};
