#include "platform/QtProgramContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace tessaryn {

std::string QtProgramContext::JoinArguments(int argc, const char* const* argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            text.push_back(' ');
        }
        text.append(argv[i]);
    }
    return text;
}

QtProgramContext::QtProgramContext(std::string commandLineText)
    : commandLineText_(std::move(commandLineText)) {}

std::string QtProgramContext::ReportedApplicationFolder() const {
    const QString folder = QCoreApplication::applicationDirPath();
    if (QDir(folder) == QDir(QStringLiteral(TESSARYN_INSTALLED_BINDIR))) {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(data);
        return QFile::encodeName(data).toStdString();
    }
    return QFile::encodeName(folder).toStdString();
}

} // namespace tessaryn
