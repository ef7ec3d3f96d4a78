/*
 * Builds a throwaway XDG desktop in a temporary folder, points the process's environment at it and
 * reads back what the recorder left. Control goes out through environment variables, which a
 * program takes over when it starts, so a change reaches later starts and not running ones.
 * Results come back as files in `records`, which Launches() and StartupIds() read and Clear()
 * deletes. Holds use files too, placed directly under the root, so Clear() does not touch them.
 */
#include "support/Launches.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace tessaryn::test {

namespace {

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

// Names that are not UTF-8 cannot go through QFile, so the bytes are written with open(2).
void WriteBytes(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 ||
        ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size()) {
        qFatal("cannot write %s", path.constData());
    }
    ::close(fd);
}

} // namespace

TestDesktop::TestDesktop() : originalPath_(qgetenv("PATH")) {
    if (!root_.isValid()) {
        qFatal("no temporary folder for the test desktop");
    }
    const QDir root(root_.path());
    // Made before the writes below, because opening a QFile does not create missing folders.
    // `no-opener` stays empty.
    for (const char* folder : {"share/applications", "data-home", "config", "config-dirs",
                               "records", "bin", "no-opener"}) {
        root.mkpath(QString::fromLatin1(folder));
    }
    const QString recorder = QStringLiteral(TESSARYN_TEST_SUPPORT_DIR "/record-launch.sh");
    QFile::link(recorder, root.filePath(QStringLiteral("bin/xdg-open")));
    Write(root.filePath(QStringLiteral("share/applications/tessaryn-test-opener.desktop")),
          "[Desktop Entry]\n"
          "Type=Application\n"
          "Name=Test opener\n"
          "Exec=" +
              QFile::encodeName(recorder) +
              " %f\n"
              "MimeType=text/plain;\n"
              "NoDisplay=true\n");
    // The default is named by the entry's file name under share/applications, so the two must
    // change together.
    Write(root.filePath(QStringLiteral("config/mimeapps.list")),
          "[Default Applications]\ntext/plain=tessaryn-test-opener.desktop\n");

    // These replace the search paths instead of extending them, so applications and defaults
    // installed on the machine stay out of sight.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(root.filePath(QStringLiteral("share"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data-home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root.filePath(QStringLiteral("config-dirs"))));
    qputenv("TESSARYN_RECORDS", QFile::encodeName(root.filePath(QStringLiteral("records"))));
    // The local files only, no desktop session: no gvfs, no D-Bus activation, no per-desktop
    // defaults.
    qputenv("GIO_USE_VFS", "local");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("TESSARYN_HOLD");
    SetAnswer(0);
    // GIO's messages are checked word for word.
    qputenv("LANGUAGE", "C");
}

void TestDesktop::PutFakeXdgOpenOnPath(bool present) {
    const QString bin =
        root_.filePath(present ? QStringLiteral("bin") : QStringLiteral("no-opener"));
    // Built from the PATH saved at construction, so repeated calls do not pile up folders. With
    // false, the empty folder is the whole PATH, and no other program is found by name either.
    qputenv("PATH",
            present ? QFile::encodeName(bin) + ':' + originalPath_ : QFile::encodeName(bin));
}

QList<QList<QByteArray>> TestDesktop::Launches() const {
    QList<QList<QByteArray>> launches;
    const QDir records(root_.filePath(QStringLiteral("records")));
    for (const QString& name : records.entryList({QStringLiteral("[0-9]*")}, QDir::Files)) {
        // The pattern `[0-9]*` also matches a name such as `12.part`.
        if (name.endsWith(QStringLiteral(".part"))) {
            continue;
        }
        QFile file(records.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        QByteArray bytes = file.readAll();
        // The last argument ends in a NUL too: "a\0b\0" would split into three parts. Only one NUL
        // goes, so a trailing empty argument survives.
        if (bytes.endsWith('\0')) {
            bytes.chop(1);
        }
        launches.append(bytes.split('\0'));
    }
    return launches;
}

QList<QByteArray> TestDesktop::StartupIds() const {
    QList<QByteArray> ids;
    const QDir records(root_.filePath(QStringLiteral("records")));
    for (const QString& name : records.entryList({QStringLiteral("startup-id-*")}, QDir::Files)) {
        QFile file(records.filePath(name));
        if (file.open(QIODevice::ReadOnly)) {
            ids.append(file.readAll());
        }
    }
    return ids;
}

void TestDesktop::Clear() {
    QDir records(root_.filePath(QStringLiteral("records")));
    for (const QString& name : records.entryList(QDir::Files)) {
        records.remove(name);
    }
    qunsetenv("TESSARYN_HOLD");
    SetAnswer(0);
}

void TestDesktop::SetAnswer(int exitStatus, const QByteArray& message) {
    qputenv("TESSARYN_EXIT_STATUS", QByteArray::number(exitStatus));
    qputenv("TESSARYN_MESSAGE", message);
}

// Each hold waits for a file of its own, so a program released late still sees its release.
void TestDesktop::HoldOpenedPrograms() {
    // Not reset by Clear(): `release-1` stays on disk once written, so a second hold numbered 1
    // would find it there already.
    ++holds_;
    qputenv("TESSARYN_HOLD",
            QFile::encodeName(root_.filePath(QStringLiteral("release-%1").arg(holds_))));
}

void TestDesktop::Release() {
    // Lets go of the latest hold only; an earlier one still waits for its own number.
    Write(root_.filePath(QStringLiteral("release-%1").arg(holds_)), {});
}

void TestDesktop::WriteText(const QByteArray& path) {
    WriteBytes(path, "Some words of plain text.\n");
}

void TestDesktop::WriteBinary(const QByteArray& path) {
    // The length is given because the bytes contain NULs; without it the array would end after
    // three bytes.
    WriteBytes(path, QByteArray("\x7f\x01\x02\x00\xff\xfe\x00\x03", 8));
}

} // namespace tessaryn::test
