#pragma once

#include <QString>

namespace talvorin::tts {

// What the speech clients need to reach the two services. Values are secrets
// (keys) or addresses; none of them may ever be printed.
struct ServiceSettings {
    QString jdAppKey;
    QString jdSecretKey;
    QString jdTtsEndpoint;
    QString baiduApiKey;
    QString baiduSecretKey;
    QString baiduTokenEndpoint;
    QString baiduTtsEndpoint;
    // Extra CA certificate (PEM) trusted besides the system store; empty for none.
    QString caFile;
    // The accounts' request limits per second, where the user knows them; 0
    // for none (the pace then follows the services' refusals alone).
    double jdRequestsPerSecond = 0;
    double baiduRequestsPerSecond = 0;
};

} // namespace talvorin::tts
