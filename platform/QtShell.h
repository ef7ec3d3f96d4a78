#pragma once

#include "platform/Shell.h"

#include <QByteArray>

#include <memory>

namespace tessaryn {

// Hands the desktop's launcher one file:// URL, never a command line, so no entry text can
// become a command or an option.
//
// GIO's launcher takes the URL as data, finds the default application for the file's type and
// reports whether it could start it. Debian's xdg-open, a shell script, mangles names holding
// backslashes, a final line feed or bytes that are not UTF-8, so it is used only where GIO is
// not: a build without it, or a Qt event loop that does not run GLib's main context, where
// GIO's answer would never arrive. Then xdg-open runs through QProcess and its exit status is
// the answer.
class QtShell final : public Shell {
public:
    enum class Launcher { Automatic, Gio, XdgOpen };

    explicit QtShell(Launcher launcher = Launcher::Automatic);
    ~QtShell() override;
    QtShell(const QtShell&) = delete;
    QtShell& operator=(const QtShell&) = delete;

    void OpenWithAssociatedProgram(const std::string& path, Outcome outcome) override;

    // Whether this build can use GIO at all.
    [[nodiscard]] static bool HasGio();

    // The one URL handed over: file:// and the path's bytes, each percent-encoded but the
    // separators and the characters URLs leave as they are.
    [[nodiscard]] static QByteArray FileUrl(const std::string& path);

private:
    void OpenWithGio(const std::string& path, Outcome outcome);
    void OpenWithXdgOpen(const std::string& path, Outcome outcome);

    Launcher launcher_;
    // Answers that arrive after the shell is gone are dropped: they hold only a weak reference.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace tessaryn
