#include "platform/QtShell.h"

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

namespace tessaryn {

bool QtShell::OpenWithAssociatedProgram(const std::string& path) {
    const QString localPath = QFile::decodeName(QByteArray::fromStdString(path));
    return QDesktopServices::openUrl(QUrl::fromLocalFile(localPath));
}

} // namespace tessaryn
