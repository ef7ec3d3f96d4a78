#pragma once

#include <QObject>

class QSocketNotifier;

namespace tessaryn {

// SIGTERM (the session ending, `kill`), SIGHUP (its terminal gone) and SIGINT (Ctrl+C where it
// was started) end the program the way closing a window does, instead of at once: the windows
// close, and what closing keeps of the user's work is kept. One per program, while it runs.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace tessaryn
