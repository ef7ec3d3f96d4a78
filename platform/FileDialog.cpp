#include "platform/FileDialog.h"

#include <QFileInfo>

namespace tessaryn {

bool FileDialog::Show(Kind kind) {
    const QString chosen = Choose(kind);
    if (chosen.isEmpty()) {
        return false;
    }
    fileName_ = chosen;
    fileTitle_ = QFileInfo(chosen).fileName();
    return true;
}

} // namespace tessaryn
