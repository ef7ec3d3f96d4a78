#pragma once

#include "core/FileError.h"

#include <exception>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaryn::test {

struct UserIds {
    uid_t uid;
    gid_t gid;
};

// The account permission checks run as. Root passes every permission bit, so a test that is
// about permissions must not make its check as root.
inline UserIds UnprivilegedUser() {
    const passwd* entry = ::getpwnam("nobody");
    if (entry == nullptr) {
        throw std::runtime_error("no user 'nobody'");
    }
    return UserIds{entry->pw_uid, entry->pw_gid};
}

inline bool RunningAsRoot() noexcept {
    return ::geteuid() == 0;
}

enum class RunAs { Caller, Unprivileged };

struct ChildOutcome {
    bool exitedCleanly = false; // false: the child died by a signal or could not run its body
    std::string output;         // what the body returned, or why it could not run
};

// Runs body in a forked child, so that process-wide changes (dropped privileges, resource
// limits, ignored signals) cannot leak into the other tests. The body's result comes back
// through a pipe; the checks are then made in the parent with the usual assertions.
inline ChildOutcome RunInChild(const std::function<std::string()>& body, RunAs as = RunAs::Caller) {
    const bool drop = as == RunAs::Unprivileged && RunningAsRoot();
    const UserIds user = drop ? UnprivilegedUser() : UserIds{::getuid(), ::getgid()};
    int fds[2];
    if (::pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string output;
        int code = 0;
        if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 ||
                     ::setuid(user.uid) != 0 || ::geteuid() != user.uid)) {
            output = "could not drop to the unprivileged user";
            code = 2;
        } else {
            try {
                output = body();
            } catch (const std::exception& e) {
                output = std::string("exception: ") + e.what();
                code = 3;
            }
        }
        const char* data = output.data();
        std::size_t left = output.size();
        while (left > 0) {
            const ssize_t written = ::write(fds[1], data, left);
            if (written <= 0) {
                break;
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    ChildOutcome outcome;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        outcome.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (WIFSIGNALED(status)) {
        outcome.output += "[killed by signal " + std::to_string(WTERMSIG(status)) + "]";
    }
    return outcome;
}

// A failure in a form that crosses the pipe and compares as one string.
inline std::string Describe(const FileFailure& failure) {
    if (!failure) {
        return "ok";
    }
    return "failed: " + failure->path + ": " + failure->code.message();
}

inline std::string Describe(const std::string& path, std::errc reason) {
    return "failed: " + path + ": " + std::make_error_code(reason).message();
}

} // namespace tessaryn::test
