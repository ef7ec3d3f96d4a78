#include "platform/QtTranslations.h"

#include <QCoreApplication>

namespace tessaryn {

QtTranslations::~QtTranslations() {
    if (installed_) {
        QCoreApplication::removeTranslator(&translator_);
    }
}

bool QtTranslations::Install(const QLocale& locale, const QString& folder) {
    // The C locale's list of languages may still hold those of $LANGUAGE, which only speak for
    // a locale of their own.
    if (installed_ || locale.language() == QLocale::C) {
        return false;
    }
    if (!translator_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        return false;
    }
    installed_ = QCoreApplication::installTranslator(&translator_);
    return installed_;
}

} // namespace tessaryn
