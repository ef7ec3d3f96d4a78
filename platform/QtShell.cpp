#include "platform/QtShell.h"

#include <QDesktopServices>
#include <QUrl>

namespace tessaryn {

bool QtShell::OpenWithAssociatedProgram(const std::string& path) {
    // The URL is made from the path's own bytes, each percent-encoded but the separators: a name
    // that is not UTF-8 (an entry from a list made on Windows) reaches the opener as the same
    // bytes, where a QString would have replaced them and named another file.
    const QByteArray encoded = QByteArray::fromStdString(path).toPercentEncoding("/");
    return QDesktopServices::openUrl(QUrl::fromEncoded("file://" + encoded, QUrl::StrictMode));
}

} // namespace tessaryn
