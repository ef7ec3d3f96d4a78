#include "platform/FailureMessage.h"

#include "core/FileError.h"
#include "platform/EntryText.h"
#include "platform/MessageBox.h"

namespace tessaryn {

QString FileFailureText(const QString& action, const FileError& error) {
    const QString path = DisplayText(error.path);
    return QStringLiteral("%1 \"%2\": %3.")
        .arg(action, path, QString::fromLocal8Bit(error.Reason()));
}

void ShowFileFailure(MessageBox& messageBox, const QString& action, const FileError& error) {
    messageBox.Show(FileFailureText(action, error), MessageBox::Buttons::Ok,
                    MessageBox::Icon::Warning);
}

} // namespace tessaryn
