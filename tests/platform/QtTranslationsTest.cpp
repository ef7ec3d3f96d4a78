// Qt's own texts follow the user's language once Qt's translations are installed; the C locale
// and English leave every text as it is.
#include "platform/QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace tessaryn;

namespace {

// What the user reads of Qt's own widgets: a Yes/No box's buttons and the widget file dialog's
// "Look in:" label and Cancel button.
QStringList QtTexts() {
    // Both widgets are built afresh on every call and never shown, because their texts are looked
    // up while they are built: a list taken after a translation is installed shows it, and one
    // taken earlier stays as it was.
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    QFileDialog dialog;
    // Qt's own dialog is needed because a native one would not hold the label and button box that
    // are looked up by object name below. If a name is not found, the list gets a placeholder
    // text, so the comparison fails readably instead of following a null pointer.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    const auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return {box.button(QMessageBox::Yes)->text(), box.button(QMessageBox::No)->text(),
            lookIn != nullptr ? lookIn->text() : QStringLiteral("(no label)"),
            buttons != nullptr ? buttons->button(QDialogButtonBox::Cancel)->text()
                               : QStringLiteral("(no buttons)")};
}

// Same order as QtTexts() returns: Yes, No, the label, Cancel. The lists in the data rows must
// keep to it too, since they are compared as whole lists.
const QStringList kEnglish{QStringLiteral("&Yes"), QStringLiteral("&No"),
                           QStringLiteral("Look in:"), QStringLiteral("Cancel")};

} // namespace

class QtTranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void qtTextsFollowTheLocale_data();
    void qtTextsFollowTheLocale();
    void aFolderWithoutTranslationsChangesNothing();
};

void QtTranslationsTest::qtTextsFollowTheLocale_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("C") << QStringLiteral("C") << false << kEnglish;
    QTest::newRow("de_DE") << QStringLiteral("de_DE") << true
                           << QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein"),
                                          QStringLiteral("Suchen in:"),
                                          QStringLiteral("Abbrechen")};
    QTest::newRow("fr_FR") << QStringLiteral("fr_FR") << true
                           << QStringList{QStringLiteral("&Oui"), QStringLiteral("&Non"),
                                          QStringLiteral("Voir dans :"), QStringLiteral("Annuler")};
}

void QtTranslationsTest::qtTextsFollowTheLocale() {
    QFETCH(QString, locale);
    QFETCH(bool, loaded);
    QFETCH(QStringList, texts);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (loaded && !QFileInfo::exists(QDir(folder).filePath(QStringLiteral("qtbase_de.qm")))) {
        QSKIP("Qt's translations are not installed (Debian: qt6-translations-l10n)");
    }
    // Checked before installing, so that a translation left over from an earlier row fails here
    // and is not mistaken for this row's result.
    QCOMPARE(QtTexts(), kEnglish);
    {
        // The inner block ends this object's life before the last comparison, which is what shows
        // that its destruction takes the translation away.
        QtTranslations translations;
        QCOMPARE(translations.Install(QLocale(locale)), loaded);
        QCOMPARE(QtTexts(), texts);
    }
    // Gone with the object: the next case starts in English.
    QCOMPARE(QtTexts(), kEnglish);
}

void QtTranslationsTest::aFolderWithoutTranslationsChangesNothing() {
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    QtTranslations translations;
    // German is asked for on purpose: falling back from the given empty folder to Qt's own would
    // load it where it is installed, and both checks would fail.
    QVERIFY(!translations.Install(QLocale(QStringLiteral("de_DE")), empty.path()));
    QCOMPARE(QtTexts(), kEnglish);
}

QTEST_MAIN(QtTranslationsTest)
#include "QtTranslationsTest.moc"
