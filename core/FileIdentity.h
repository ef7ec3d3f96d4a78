#pragma once

namespace tessaryn {

// Gives the file open as `to` everything that makes the file open as `from` what it is, apart
// from its content and its name: owner, group, permission bits and every extended attribute
// (a POSIX ACL is one, "system.posix_acl_access"). Returns false when any of it could not be
// reproduced exactly, for want of privilege or support; the caller must then not put `to` in
// the place of `from`, or readers the old file let in would be locked out, or the reverse.
[[nodiscard]] bool CopyIdentity(int from, int to) noexcept;

} // namespace tessaryn
