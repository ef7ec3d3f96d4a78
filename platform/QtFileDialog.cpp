#include "platform/QtFileDialog.h"

#include <QFileDialog>

namespace tessaryn {

QtFileDialog::QtFileDialog(QWidget* parent) : dialog_(new QFileDialog(parent)) {
    // The filter's own description already lists the pattern; Qt must not add it twice.
    dialog_->setOption(QFileDialog::HideNameFilterDetails, true);
}

QtFileDialog::~QtFileDialog() {
    delete dialog_.data();
}

QString QtFileDialog::NameFilterFor(const QString& filter) {
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    const QString description = bar < 0 ? filter : filter.left(bar);
    QStringList patterns = bar < 0 ? QStringList{QStringLiteral("*")}
                                   : filter.mid(bar + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
        if (pattern.trimmed() == QLatin1String("*.*")) {
            pattern = QStringLiteral("*");
        }
    }
    return description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString QtFileDialog::Choose(Kind kind) {
    QFileDialog& dialog = *dialog_;
    dialog.setWindowTitle(Title());
    dialog.setNameFilter(NameFilterFor(Filter()));
    if (!InitialFolder().isEmpty()) {
        dialog.setDirectory(InitialFolder());
    }
    dialog.setAcceptMode(kind == Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(kind == Kind::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without an extension is used as typed.
    dialog.setDefaultSuffix(QString());
    dialog.selectFile(QString());

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

} // namespace tessaryn
