#pragma once

#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>

namespace tessaryn {

// Qt's own texts in the user's language: the file dialog's "Look in:" and "Cancel", the boxes'
// Yes and No, the list's context menu. They come from Qt's translations (qtbase_*.qm); the
// program's own captions and messages are not among them and stay exactly as they are. A C
// locale loads nothing, so the program stays as it is there. Installed in the running
// application while this object lives.
class QtTranslations {
public:
    QtTranslations() = default;
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // Loads Qt's translation for the locale's languages, in the locale's order of preference,
    // from the folder; false when the locale is C or no translation was found.
    bool Install(const QLocale& locale,
                 const QString& folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath));

private:
    QTranslator translator_;
    bool installed_ = false;
};

} // namespace tessaryn
