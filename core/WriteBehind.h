#pragma once

#include "core/Database.h"
#include "core/Result.h"
#include "core/SideThread.h"

#include <optional>
#include <string>

namespace tessaryn {

// Writes full buffers to a sink on a thread of its own while the caller fills the next one, so
// a large save scrambles and writes at once instead of in turn. One buffer is written while
// the other is filled; the sink sees them in the order they were handed over, and none after
// one of its writes failed. Without a thread it writes in place.
class WriteBehind {
public:
    // `name` stands for the file in a failure of its own.
    WriteBehind(const ByteSink& sink, std::string name);
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Hands `buffer` over to be written and gives back an empty one in its place. Fails, writing
    // nothing more, once an earlier write has failed.
    Result<void> Hand(std::string& buffer);
    // Waits until every buffer handed over is written; the first failure, if one failed.
    Result<void> Finish();

private:
    void Write();
    [[nodiscard]] Result<void> FailureSoFar() const;

    const ByteSink& sink_;
    const std::string name_;
    // What its lock guards: handed over, not yet written; written, to be filled again; whether
    // writing_ waits for the thread or is being written; the first failure.
    std::string writing_;
    std::string spare_;
    bool pending_ = false;
    std::optional<FileError> failure_;
    SideThread thread_; // declared last: it ends before what it writes goes
};

} // namespace tessaryn
