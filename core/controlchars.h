#pragma once

#include <QString>

namespace talvorin::core {

// Whether the text holds a control character (C0, DEL, C1) or an invisible
// format character (a bidirectional override such as U+202E, a zero-width
// space, a byte-order mark): none of them belongs in a font name, a spoken
// form or any value that ends up in a subtitle file, an ffmpeg argument or a
// request to a service.
bool hasControlCharacter(const QString &text);

} // namespace talvorin::core
