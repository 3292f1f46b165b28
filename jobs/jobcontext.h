#pragma once

#include "mediacontext.h"
#include "servicesettings.h"

#include <QString>
#include <functional>

// Everything a job reaches besides its inputs and the work folders.
struct JobContext {
    ServiceSettings settings;
    MediaContext media;
    // Hands a finished preview to the player (on the GUI thread).
    std::function<void(const QString &)> play;
};
