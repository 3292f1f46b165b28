/*
 * Looks for unwanted characters by their Unicode category.
 */
#include "core/controlchars.h"

#include <QVector>

namespace talvorin::core {

bool hasControlCharacter(const QString &text) {
    // UCS-4 joins surrogate pairs, so characters above U+FFFF are judged whole.
    for (const uint code : text.toUcs4()) {
        const QChar::Category category = QChar::category(code);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

} // namespace talvorin::core
