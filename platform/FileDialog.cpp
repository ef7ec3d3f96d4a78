#include "platform/FileDialog.h"

#include <QFileInfo>

namespace tessaryn {

bool FileDialog::Show(Kind kind) {
    const QString chosen = Choose(kind);
    suggestedName_.clear();
    if (chosen.isEmpty()) {
        return false;
    }
    Remember({chosen});
    return true;
}

bool FileDialog::ShowOpenFiles() {
    QStringList chosen = ChooseFiles();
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
    fileName_ = chosen.constFirst();
    fileTitle_ = QFileInfo(fileName_).fileName();
}

} // namespace tessaryn
