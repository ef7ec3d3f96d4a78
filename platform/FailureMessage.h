#pragma once

#include <QString>

namespace tessaryn {

class MessageBox;
struct FileError;

// Tells the user that a command could not do what was asked, naming the file and the reason:
// silence after a command reads as success. One OK box with a warning icon.
void ShowFileFailure(MessageBox& messageBox, const QString& action, const FileError& error);

// The text of that box, e.g. Could not save the database "/home/a/Music.dtb": Permission denied.
// A path too long to read shows as its end, where the file's name is.
[[nodiscard]] QString FileFailureText(const QString& action, const FileError& error);

} // namespace tessaryn
