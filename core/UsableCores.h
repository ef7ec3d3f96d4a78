#pragma once

namespace tessaryn {

// The cores this process may run on: those of its CPU affinity where the system tells, so that
// a program pinned to two cores does not split its work ten ways. Every piece of work that is
// shared out among threads asks here.
[[nodiscard]] unsigned UsableCores();

} // namespace tessaryn
