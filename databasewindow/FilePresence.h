#pragma once

#include <QObject>

#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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

    // The system refuses a path of PATH_MAX bytes or more (the limit counts the closing NUL),
    // so such an entry names no file and is never checked, nor copied.
    static constexpr std::size_t kLongestPath = PATH_MAX - 1;

    explicit FilePresence(Probe probe = &StatProbe, QObject* parent = nullptr);
    ~FilePresence() override;

    // The last known state of `path`; Unknown until its first check has come back, and always
    // for a path longer than kLongestPath.
    State Lookup(std::string_view path);
    // Asks for `path` to be checked again now, however fresh what is known; until the answer
    // comes, Lookup gives the last known state.
    void Recheck(std::string_view path);

    // Whether an entry names a file that could be looked for: only an absolute path does (not
    // the placeholder, not a bare name).
    [[nodiscard]] static bool NamesAFile(std::string_view entry) { return entry.starts_with('/'); }
    // Whether the entry names a file that is known to be gone.
    [[nodiscard]] bool KnownMissing(std::string_view entry) {
        return NamesAFile(entry) && Lookup(entry) == State::Missing;
    }

    // stat(): a missing file or folder on the way is Missing; any other failure (no permission,
    // an I/O error) says nothing about the file, so it is Unknown.
    static State StatProbe(const std::string& path);

signals:
    // Results of checks came back; what was shown from them may have changed.
    void Changed();

private:
    struct Shared;
    // The one copy of a path's bytes, shared by what is known, the queue and a running check.
    using Path = std::shared_ptr<const std::string>;
    struct PathHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view path) const noexcept {
            return std::hash<std::string_view>{}(path);
        }
        std::size_t operator()(const Path& path) const noexcept { return (*this)(*path); }
    };
    struct PathEqual {
        using is_transparent = void;
        static std::string_view View(std::string_view path) noexcept { return path; }
        static std::string_view View(const Path& path) noexcept { return *path; }
        template <typename A, typename B> bool operator()(const A& a, const B& b) const noexcept {
            return View(a) == View(b);
        }
    };
    struct Known {
        State state = State::Unknown;
        std::chrono::steady_clock::time_point checked;
        bool checking = false; // a check is on its way
    };

    using KnownPaths = std::unordered_map<Path, Known, PathHash, PathEqual>;

    // What is known of `path`, made (`added`) when nothing is yet; end() for a path too long.
    [[nodiscard]] KnownPaths::iterator Find(std::string_view path, bool& added);
    void Check(const Path& path);
    void Forget();
    void TakeResults();

    std::shared_ptr<Shared> shared_;
    KnownPaths known_;
    std::size_t knownBytes_ = 0;
};

} // namespace tessaryn
