/*
 * Builds the text from two macros, which must expand to string literals because QStringLiteral
 * accepts nothing else.
 */
#include "core/version.h"

#include "talvorin_revision.h"
#include "talvorin_version.h"

namespace talvorin::core {

QString versionText() {
    const QString revision = QStringLiteral(TALVORIN_REVISION);
    return QStringLiteral(TALVORIN_VERSION) +
           (revision.isEmpty() ? QString() : " (" + revision + ")");
}

} // namespace talvorin::core
