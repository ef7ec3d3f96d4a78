#pragma once

#include <QtGlobal>

namespace tessaryn {

// Stands guard while QApplication connects to the display. When no platform plugin can start
// (no display at all, or one that refuses the connection), Qt prints several lines about its
// plugins and aborts; instead the user reads one line on stderr, such as
//   tessaryn: cannot open a display (could not connect to display :3): set DISPLAY or ...
// and the program ends with exit status 1. Qt's messages from that time are held back and, once
// the application exists, handed to the handler that was there before.
class DisplayConnectionGuard {
public:
    DisplayConnectionGuard();
    ~DisplayConnectionGuard();
    DisplayConnectionGuard(const DisplayConnectionGuard&) = delete;
    DisplayConnectionGuard& operator=(const DisplayConnectionGuard&) = delete;

    // The application exists: Qt's messages go their usual way again, the held ones first.
    void Connected();

private:
    QtMessageHandler previous_;
    bool active_ = true;
};

} // namespace tessaryn
