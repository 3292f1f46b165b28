#pragma once

#include "mediarunner.h"
#include "progresschannel.h"
#include "sleeper.h"

#include <QString>
#include <functional>

// What the media stages of a job use: the runner whose record they add to, the
// progress channel, the sleep (injectable so tests need not wait) and the
// sink for the suggested video length.
struct MediaContext {
    MediaRunner *runner = nullptr;
    ProgressChannel *progress = nullptr;
    Sleeper sleep;
    std::function<void(const QString &)> showLength;
};
