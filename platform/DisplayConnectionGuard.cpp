/*
 * Holds back Qt's messages while its handler is installed, and ends the program with one line on
 * stderr if a fatal one arrives. HoldOrFail queues the others in a process-wide list under
 * heldLock. Connected, called directly or by the destructor, puts the earlier handler back and
 * replays the queue in order.
 */
#include "platform/DisplayConnectionGuard.h"

#include <QByteArray>
#include <QMessageLogContext>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace tessaryn {

namespace {

struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};

std::mutex heldLock;
std::vector<HeldMessage> held;

bool IsUnset(const char* name) {
    return qEnvironmentVariableIsEmpty(name);
}

// Why there is no display, in a few words: unset variables are the common case; otherwise the
// platform plugin's own words about the connection, then Qt's about the plugin, else its last.
QByteArray WhyNoDisplay(const QString& fatal) {
    if (IsUnset("DISPLAY") && IsUnset("WAYLAND_DISPLAY") && IsUnset("QT_QPA_PLATFORM")) {
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    // The caller must not hold heldLock, since one thread cannot lock a std::mutex twice;
    // HoldOrFail therefore locks only after its fatal branch.
    const std::lock_guard<std::mutex> lock(heldLock);
    for (const HeldMessage& message : held) {
        if (message.text.contains(QLatin1String("connect to display"), Qt::CaseInsensitive)) {
            return message.text.trimmed().toLocal8Bit();
        }
    }
    for (const HeldMessage& message : held) {
        if (message.category == "qt.qpa.plugin") {
            return message.text.section(QLatin1Char('\n'), 0, 0).trimmed().toLocal8Bit();
        }
    }
    return fatal.section(QLatin1Char('\n'), 0, 0).trimmed().toLocal8Bit();
}

void HoldOrFail(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        const QByteArray line = "tessaryn: cannot open a display (" + WhyNoDisplay(text) +
                                "): set DISPLAY or WAYLAND_DISPLAY\n";
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
        // Nothing is open yet that an orderly exit would have to close.
        std::_Exit(1);
    }
    const std::lock_guard<std::mutex> lock(heldLock);
    // A std::string cannot be made from a null pointer, so a missing category is stored as empty.
    held.push_back({type, context.category != nullptr ? context.category : "", text});
}

} // namespace

DisplayConnectionGuard::DisplayConnectionGuard() : previous_(qInstallMessageHandler(HoldOrFail)) {}

DisplayConnectionGuard::~DisplayConnectionGuard() {
    Connected();
}

void DisplayConnectionGuard::Connected() {
    // The destructor calls this too; a second run would put previous_ over any handler installed
    // since.
    if (!active_) {
        return;
    }
    active_ = false;
    // Restored before the replay, or HoldOrFail would queue the replayed messages again.
    qInstallMessageHandler(previous_);
    std::vector<HeldMessage> messages;
    {
        // Swapped out under the lock so that the replay runs without it.
        const std::lock_guard<std::mutex> lock(heldLock);
        messages.swap(held);
    }
    for (const HeldMessage& message : messages) {
        // The category pointer stays valid because messages outlives the loop.
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        qt_message_output(message.type, context, message.text);
    }
}

} // namespace tessaryn
