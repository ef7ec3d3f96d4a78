#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace tessaryn {

// Whether the files that entries name still exist, looked up on threads of their own and
// remembered for a few seconds. A lookup never waits: it answers from what is known and asks
// for a check. A check that hangs (a network mount that stopped answering) holds only its own
// thread; the next checks go to another one, up to a few threads, and the window never waits
// for any of them, not even when it closes.
class FilePresence final : public QObject {
    Q_OBJECT

public:
    enum class State { Unknown, Present, Missing };
    using Probe = std::function<State(const std::string& path)>;

    explicit FilePresence(Probe probe = &StatProbe, QObject* parent = nullptr);
    ~FilePresence() override;

    // The last known state of `path`; Unknown until its first check has come back.
    State Lookup(const std::string& path);

    // stat(): a missing file or folder on the way is Missing; any other failure (no permission,
    // an I/O error) says nothing about the file, so it is Unknown.
    static State StatProbe(const std::string& path);

signals:
    // Results of checks came back; what was shown from them may have changed.
    void Changed();

private:
    struct Shared;
    struct Known {
        State state;
        std::chrono::steady_clock::time_point checked;
    };

    void TakeResults();

    std::shared_ptr<Shared> shared_;
    std::unordered_map<std::string, Known> known_;
};

} // namespace tessaryn
