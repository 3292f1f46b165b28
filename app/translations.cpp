/*
 * Installs Qt's Chinese texts for the whole application, or leaves it unchanged.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace talvorin::app {

bool installChineseTranslations(QCoreApplication &app) {
    // installTranslator takes no ownership; the application as parent keeps the translator alive.
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qt_zh_CN"),
                          QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return app.installTranslator(translator);
}

} // namespace talvorin::app
