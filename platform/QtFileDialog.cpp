/*
 * Runs a modal Qt file dialog for each request and returns the chosen paths. Choose and
 * ChooseFiles both go through Run, which sets the dialog up from the title, filter, folder and
 * suggested name held by the base class, then waits for the user. An empty result means that the
 * dialog was cancelled or was destroyed while open. The folder last browsed to passes from one run
 * to the next in lastFolder_.
 */
#include "platform/QtFileDialog.h"

#include "platform/WindowServices.h"

#include <QFileDialog>

namespace tessaryn {

namespace {

class CentredFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        CentreOnParent(*this);
    }
};

} // namespace

QtFileDialog::QtFileDialog(QWidget* parent) : FileDialog(parent) {}

QtFileDialog::~QtFileDialog() = default;

// Splits at the first bar; text without one is all description and gets the pattern for every
// file. For example, "Lists|*.dtb;*.*" becomes "Lists (*.dtb *)".
QString QtFileDialog::NameFilterFor(const QString& filter) {
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    const QString description = bar < 0 ? filter : filter.left(bar);
    QStringList patterns = bar < 0
                               ? QStringList{QStringLiteral("*")}
                               : filter.mid(bar + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
        if (pattern.trimmed() == QLatin1String("*.*")) {
            pattern = QStringLiteral("*");
        }
    }
    return description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString QtFileDialog::Choose(Kind kind) {
    const QStringList chosen = Run(kind, false);
    return chosen.isEmpty() ? QString() : chosen.constFirst();
}

QStringList QtFileDialog::ChooseFiles() {
    return Run(Kind::Open, true);
}

QStringList QtFileDialog::Run(Kind kind, bool severalFiles) {
    // Held by a guard: the parent window deletes its children, and so the dialog, if it goes first.
    QPointer<QFileDialog> guard = new CentredFileDialog(ShownOver());
    QFileDialog& dialog = *guard;
    // The filter's own description already lists the pattern; Qt must not add it twice.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setWindowTitle(Title());
    dialog.setNameFilter(NameFilterFor(Filter()));
    // A folder set for this dialog goes before the remembered one; with neither, Qt chooses where
    // to start.
    const QString folder = InitialFolder().isEmpty() ? lastFolder_ : InitialFolder();
    if (!folder.isEmpty()) {
        dialog.setDirectory(folder);
    }
    dialog.setAcceptMode(kind == Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(kind == Kind::Save ? QFileDialog::AnyFile
                       : severalFiles     ? QFileDialog::ExistingFiles
                                          : QFileDialog::ExistingFile);
    if (!SuggestedName().isEmpty()) {
        dialog.selectFile(SuggestedName());
    }
    // A name typed without an extension is used as typed.
    dialog.setDefaultSuffix(QString());

    const bool accepted = dialog.exec() == QDialog::Accepted;
    // exec runs an event loop of its own, in which the parent can be destroyed and take the dialog
    // with it. The reference is dangling then, so nothing below may run.
    if (guard.isNull()) {
        return {};
    }
    // Remembered after a cancel too. The folder and the selection are both read before the dialog
    // is deleted.
    lastFolder_ = dialog.directory().absolutePath();
    const QStringList chosen = dialog.selectedFiles();
    delete guard.data();
    if (!accepted) {
        return {};
    }
    return chosen;
}

} // namespace tessaryn
