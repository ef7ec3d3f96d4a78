#pragma once

#include "core/UniqueFd.h"

namespace tessaryn {

// Closes descriptors on a thread of its own, for the closes that nothing has to wait for but that
// can take long: the last descriptor of a file a save replaced, whose close frees every block the
// file had. One thread for the whole program, started by the first descriptor handed over and
// joined when the program ends, once it has closed all it was given. A child process started by
// fork gets a thread of its own when it hands one over.
class LateCloser {
public:
    LateCloser() = delete;

    // Takes `fd` and closes it soon; at once, here, when no thread can be started for it.
    static void Close(UniqueFd fd) noexcept;
    // Returns once every descriptor handed over before the call is closed.
    static void Drain();
};

} // namespace tessaryn
