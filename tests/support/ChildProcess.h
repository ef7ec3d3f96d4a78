#pragma once

#include "core/Result.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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

// Gives up root for the unprivileged user, for good; false when that failed.
inline bool DropPrivileges(const UserIds& user) noexcept {
    return ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0 &&
           ::geteuid() == user.uid;
}

inline void WriteAll(int fd, const std::string& bytes) noexcept {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written <= 0) {
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Collects what the child writes to the pipe until it ends, then how it ended.
inline ChildOutcome AwaitChild(pid_t pid, int readEnd) {
    ChildOutcome outcome;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        outcome.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(readEnd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (WIFSIGNALED(status)) {
        outcome.output += "[killed by signal " + std::to_string(WTERMSIG(status)) + "]";
    }
    return outcome;
}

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
        if (drop && !DropPrivileges(user)) {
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
        WriteAll(fds[1], output);
        ::_exit(code);
    }
    ::close(fds[1]);
    return AwaitChild(pid, fds[0]);
}

// Runs a program (argv[0] is its path) with these variables added to the environment, and
// returns what it printed on stdout and stderr. For a test that needs a whole process of its
// own as the unprivileged user, such as a window test re-running one of its own cases: a
// fork alone would carry the caller's threads and display connection along.
inline ChildOutcome RunProgram(const std::vector<std::string>& argv, RunAs as,
                               const std::vector<std::string>& environment = {}) {
    const bool drop = as == RunAs::Unprivileged && RunningAsRoot();
    const UserIds user = drop ? UnprivilegedUser() : UserIds{::getuid(), ::getgid()};
    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& added : environment) {
            replaced = replaced || added.substr(0, added.find('=')) == name;
        }
        if (!replaced) {
            variables.push_back(text);
        }
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arguments = argv;
    std::vector<char*> args;
    for (std::string& argument : arguments) {
        args.push_back(argument.data());
    }
    args.push_back(nullptr);
    const std::string cannotDrop = "could not drop to the unprivileged user\n";
    const std::string cannotRun = "could not run " + argv.at(0) + ": ";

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
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[1]);
        if (drop && !DropPrivileges(user)) {
            WriteAll(STDERR_FILENO, cannotDrop);
            ::_exit(2);
        }
        ::execve(args[0], args.data(), envp.data());
        // strerrordesc_np only looks the text up, untranslated: safe after a fork.
        const char* reason = ::strerrordesc_np(errno);
        WriteAll(STDERR_FILENO, cannotRun + (reason != nullptr ? reason : "unknown error") + "\n");
        ::_exit(127);
    }
    ::close(fds[1]);
    return AwaitChild(pid, fds[0]);
}

// A copy of a program that the unprivileged user can run, in a folder of its own that the
// caller's TempFolder removes. The program itself may lie where that user cannot go: a clone in
// root's home folder (mode 0700, Debian's default) or any CI workspace of that mode.
inline std::string ReachableCopy(const std::string& program, const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path copy = fs::path(folder) / fs::path(program).filename();
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    const fs::perms readAndRun = fs::perms::owner_all | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec;
    fs::permissions(folder, readAndRun);
    fs::permissions(copy, readAndRun);
    return copy.string();
}

// Why the unprivileged user cannot run the program (the system's words for errno), or the
// empty text when it can: every folder above it must let that user pass.
inline std::string UnprivilegedCannotRun(const std::string& program) {
    ChildOutcome probe = RunInChild(
        [&program] {
            return ::access(program.c_str(), X_OK) == 0 ? std::string()
                                                        : std::string(std::strerror(errno));
        },
        RunAs::Unprivileged);
    return probe.exitedCleanly ? probe.output : "the check did not run: " + probe.output;
}

// A failure in a form that crosses the pipe and compares as one string.
template <class T> std::string Describe(const Result<T>& result) {
    if (result) {
        return "ok";
    }
    return "failed: " + result.Error().path + ": " + result.Error().code.message();
}

inline std::string Describe(const std::string& path, std::errc reason) {
    return "failed: " + path + ": " + std::make_error_code(reason).message();
}

} // namespace tessaryn::test
