/*
 * Runs a file choice and stores its result: the asking window is kept only while the user chooses,
 * the suggested name is dropped even on a cancel, and the remembered names change only when a file
 * was chosen.
 */
#include "platform/FileDialog.h"

#include "platform/WindowServices.h"

#include <QFileInfo>

namespace tessaryn {

QWidget* FileDialog::ShownOver() const {
    return DialogParent(asking_ ? asking_.data() : owner_.data());
}

bool FileDialog::Show(Kind kind, QWidget* asking) {
    asking_ = asking;
    const QString chosen = Choose(kind);
    asking_ = nullptr;
    suggestedName_.clear();
    if (chosen.isEmpty()) {
        return false;
    }
    Remember({chosen});
    return true;
}

bool FileDialog::ShowOpenFiles(QWidget* asking) {
    asking_ = asking;
    QStringList chosen = ChooseFiles();
    asking_ = nullptr;
    suggestedName_.clear();
    chosen.removeAll(QString());
    if (chosen.isEmpty()) {
        return false;
    }
    Remember(chosen);
    return true;
}

QStringList FileDialog::ChooseFiles() {
    const QString chosen = Choose(Kind::Open);
    return chosen.isEmpty() ? QStringList() : QStringList{chosen};
}

void FileDialog::Remember(const QStringList& chosen) {
    fileNames_ = chosen;
    // constFirst needs a non-empty list; both callers return early when nothing was chosen.
    fileName_ = chosen.constFirst();
    fileTitle_ = QFileInfo(fileName_).fileName();
}

} // namespace tessaryn
