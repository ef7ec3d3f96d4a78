#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace tessaryn::test {

// What openers were started with, for the tests of Open File. One recording program
// (record-launch.sh) serves as a fake xdg-open and as the default application of a test desktop
// that GIO's real launcher reads: a temporary XDG data and configuration folder where the
// recorder opens text/plain and nothing opens any other type.
//
// GLib reads the XDG folders once, so a TestDesktop is made in main(), before QApplication and
// before anything asks GIO; it changes the process's environment for good.
class TestDesktop {
public:
    TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    [[nodiscard]] bool IsValid() const { return root_.isValid(); }

    // Makes a plain `xdg-open` on PATH the recorder, or, with false, puts nothing called
    // xdg-open on PATH at all.
    void PutFakeXdgOpenOnPath(bool present = true);

    // The arguments of every recorded start since the last Clear(), one list per start.
    [[nodiscard]] QList<QList<QByteArray>> Launches() const;
    // The DESKTOP_STARTUP_ID each of those starts was given, empty for none, in no order.
    [[nodiscard]] QList<QByteArray> StartupIds() const;
    void Clear();

    // The recorder's next runs end with this status after saying this on stderr.
    static void SetAnswer(int exitStatus, const QByteArray& message = {});
    // Opened programs keep running until Release().
    void HoldOpenedPrograms();
    void Release();

    // A file GIO sees as text/plain (sniffed from its content, not its name) or as
    // application/octet-stream, which nothing here opens.
    static void WriteText(const QByteArray& path);
    static void WriteBinary(const QByteArray& path);

private:
    QTemporaryDir root_;
    QByteArray originalPath_;
    int holds_ = 0;
};

} // namespace tessaryn::test
