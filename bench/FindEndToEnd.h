#pragma once

#include <cstddef>

namespace tessaryn::bench {

// Type to find from the last key to the selected match, in the program's own database window
// with a database of `entries` opened from the command line: the text typed is matched by the
// last entry only, so the search goes through every entry. Against the same bytes scanned for
// the same text on one thread (memmem, and a plain find, whichever is faster). Prints each
// round, the median with the range, and the load average; returns 0 unless something failed.
int RunFindEndToEnd(std::size_t entries, int rounds);

} // namespace tessaryn::bench
