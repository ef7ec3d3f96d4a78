#pragma once

namespace tessaryn {

// Called first on every thread that works beside the window's (a load, a save, a search, the
// file checks, a long drop): the calling thread becomes batch work, which keeps its share of the
// processor but never takes a core from a thread that wakes (the window's, for its next frame),
// so a busy or small machine delays the work a little rather than the window. Threads the caller
// starts afterwards inherit it. Does nothing where the system has no such class or refuses.
void YieldToWindowThread() noexcept;

} // namespace tessaryn
