#include "platform/FailureMessage.h"

#include "core/FileError.h"
#include "platform/EntryText.h"
#include "platform/MessageBox.h"

namespace tessaryn {

namespace {

// A message names the file, not a wall of text: about three lines of the box.
constexpr std::size_t kShownPathBytes = 240;

} // namespace

QString FileFailureText(const QString& action, const FileError& error) {
    const QString path = DisplayPathEnd(error.path, kShownPathBytes);
    return QStringLiteral("%1 \"%2\": %3.")
        .arg(action, path, QString::fromLocal8Bit(error.Reason()));
}

void ShowFileFailure(MessageBox& messageBox, const QString& action, const FileError& error) {
    messageBox.Show(FileFailureText(action, error), MessageBox::Buttons::Ok,
                    MessageBox::Icon::Warning);
}

} // namespace tessaryn
