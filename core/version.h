#pragma once

#include <QString>

namespace talvorin::core {

// The program's version and the git revision it was built from, e.g.
// "1.0.0 (a1b2c3d)"; the version alone when built outside a git checkout.
QString versionText();

} // namespace talvorin::core
