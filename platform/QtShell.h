#pragma once

#include "platform/Shell.h"

#include <QByteArray>
#include <QString>

#include <functional>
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
//
// Each launch carries a startup notification id (DESKTOP_STARTUP_ID) where the platform gives the
// means to make one: on X11, the time of the user's last click or key press, which lets the
// window manager give the opened program's window the focus that the user asked for instead of
// refusing it as stolen. Qt 6.4 gives no way to ask a Wayland compositor for an activation token,
// so there a launch carries none.
//
// Showing a file in its folder asks the file manager over D-Bus, with the same URL.
class QtShell final : public Shell {
public:
    enum class Launcher { Automatic, Gio, XdgOpen };
    // The startup notification id of the next launch, or empty for none.
    using StartupIdSource = std::function<QByteArray()>;

    explicit QtShell(Launcher launcher = Launcher::Automatic,
                     StartupIdSource startupId = &QtShell::NextStartupId);
    ~QtShell() override;
    QtShell(const QtShell&) = delete;
    QtShell& operator=(const QtShell&) = delete;

    void OpenWithAssociatedProgram(const std::string& path, Outcome outcome) override;
    // org.freedesktop.FileManager1.ShowItems on the session bus, which the file managers of
    // GNOME, KDE, Xfce and others answer; without a bus, or with no one answering it, the
    // folder goes to the launcher.
    void ShowInFolder(const std::string& path, Outcome outcome) override;

    // The folder a path is in, as bytes: "/" for a file in the root folder.
    [[nodiscard]] static std::string FolderOf(const std::string& path);

    // Whether this build can use GIO at all.
    [[nodiscard]] static bool HasGio();

    // The one URL handed over: file:// and the path's bytes, each percent-encoded but the
    // separators and the characters URLs leave as they are.
    [[nodiscard]] static QByteArray FileUrl(const std::string& path);

    // The id for a launch on this platform at this user time (X server milliseconds; 0 for no
    // input yet), in the form the startup notification protocol's launchers use:
    // "tessaryn-<pid>-<sequence>_TIME<time>". Empty where no id can be made.
    [[nodiscard]] static QByteArray StartupId(const QString& platformName, unsigned long userTime,
                                              qint64 processId, int sequence);

    // StartupId for the running application and the time of its latest user input.
    [[nodiscard]] static QByteArray NextStartupId();

private:
    void OpenWithGio(const std::string& path, const QByteArray& startupId, Outcome outcome);
    void OpenWithXdgOpen(const std::string& path, const QByteArray& startupId, Outcome outcome);

    Launcher launcher_;
    StartupIdSource startupId_;
    // Answers that arrive after the shell is gone are dropped: they hold only a weak reference.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace tessaryn
