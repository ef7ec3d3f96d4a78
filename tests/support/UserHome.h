#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <array>

namespace tessaryn::test {

// HOME and the XDG data and state folders moved into `folder` for as long as this lives, so
// that what a test puts in the trash or the state folder lands there, never in the real home.
// Keeping them on the test folder's own file system makes the home trash the one that applies:
// a file on another mount goes to that mount's own trash.
class UserHome {
public:
    explicit UserHome(const QString& folder)
        : home_(folder + QStringLiteral("/home")), data_(home_ + QStringLiteral("/.local/share")),
          state_(home_ + QStringLiteral("/.local/state")) {
        QDir().mkpath(data_);
        Set("HOME", home_);
        Set("XDG_DATA_HOME", data_);
        Set("XDG_STATE_HOME", state_);
    }
    ~UserHome() {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (wasSet_[i]) {
                qputenv(kNames[i], saved_[i]);
            } else {
                qunsetenv(kNames[i]);
            }
        }
    }
    UserHome(const UserHome&) = delete;
    UserHome& operator=(const UserHome&) = delete;

    [[nodiscard]] const QString& Home() const { return home_; }
    [[nodiscard]] const QString& DataHome() const { return data_; }
    [[nodiscard]] const QString& StateHome() const { return state_; }
    [[nodiscard]] QString TrashFiles() const { return data_ + QStringLiteral("/Trash/files"); }
    [[nodiscard]] QString TrashInfo() const { return data_ + QStringLiteral("/Trash/info"); }

private:
    static constexpr std::array<const char*, 3> kNames = {"HOME", "XDG_DATA_HOME",
                                                          "XDG_STATE_HOME"};
    static void Set(const char* name, const QString& value) {
        qputenv(name, QFile::encodeName(value));
    }

    QString home_;
    QString data_;
    QString state_;
    // Taken before the constructor's body sets the new values.
    std::array<bool, 3> wasSet_ = {qEnvironmentVariableIsSet("HOME"),
                                   qEnvironmentVariableIsSet("XDG_DATA_HOME"),
                                   qEnvironmentVariableIsSet("XDG_STATE_HOME")};
    std::array<QByteArray, 3> saved_ = {qgetenv("HOME"), qgetenv("XDG_DATA_HOME"),
                                        qgetenv("XDG_STATE_HOME")};
};

} // namespace tessaryn::test
