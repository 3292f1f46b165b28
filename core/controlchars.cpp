#include "core/controlchars.h"

#include <QVector>

bool hasControlCharacter(const QString &text) {
    for (const uint code : text.toUcs4()) {
        const QChar::Category category = QChar::category(code);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}
