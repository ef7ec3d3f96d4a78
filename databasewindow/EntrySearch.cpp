#include "databasewindow/EntrySearch.h"

#include "databasewindow/EntryListModel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace tessaryn {

namespace {

constexpr char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Every byte with ASCII letters in lower case.
constexpr std::array<unsigned char, 256> kFolded = [] {
    std::array<unsigned char, 256> folded{};
    for (std::size_t i = 0; i < folded.size(); ++i) {
        folded[i] = static_cast<unsigned char>(LowerAscii(static_cast<char>(i)));
    }
    return folded;
}();

// Whether `bytes`, ASCII letters folded to lower case, contain `lower` (ASCII, in lower case).
// memchr finds the candidates for the first letter, in either case, many bytes at a time.
bool ContainsFolded(std::string_view bytes, std::string_view lower) {
    if (bytes.size() < lower.size()) {
        return false;
    }
    const char* const text = bytes.data();
    const char first = lower.front();
    const char firstUpper = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 32) : first;
    const std::size_t end = bytes.size() - lower.size() + 1; // candidates start before this
    std::size_t from = 0;
    while (from < end) {
        const auto* found = static_cast<const char*>(std::memchr(text + from, first, end - from));
        std::size_t at = found == nullptr ? end : static_cast<std::size_t>(found - text);
        if (firstUpper != first) {
            const auto* upper =
                static_cast<const char*>(std::memchr(text + from, firstUpper, at - from));
            if (upper != nullptr) {
                at = static_cast<std::size_t>(upper - text);
            }
        }
        if (at == end) {
            return false;
        }
        std::size_t k = 1;
        while (k < lower.size() && kFolded[static_cast<unsigned char>(text[at + k])] ==
                                       static_cast<unsigned char>(lower[k])) {
            ++k;
        }
        if (k == lower.size()) {
            return true;
        }
        from = at + 1;
    }
    return false;
}

// The Kelvin sign folds to "k" and the long s to "s"; no other letter outside ASCII folds to an
// ASCII one.
bool HasLetterFoldingToAscii(std::string_view bytes) {
    return bytes.find("\xe2\x84\xaa") != std::string_view::npos ||
           bytes.find("\xc5\xbf") != std::string_view::npos;
}

// Rows are shown cut at 4 KiB; a match must be in what the row shows.
constexpr std::size_t kShownBytes = 4096;

// The typed text, prepared once per search.
class Needle {
public:
    explicit Needle(const QString& text) : text_(text) {
        ascii_ = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii_) {
            for (QChar c : text) {
                lower_.push_back(LowerAscii(static_cast<char>(c.unicode())));
            }
        }
    }

    [[nodiscard]] bool In(std::string_view entry) const {
        if (text_.isEmpty()) {
            return true;
        }
        // Typed text is nearly always ASCII. Then comparing bytes gives what decoding would, at
        // a fraction of the cost: UTF-8 and Windows-1252 both show ASCII bytes as themselves,
        // and only two letters outside ASCII fold to ASCII ones, which send the entry the slow
        // way.
        const std::string_view shown = entry.substr(0, std::min(entry.size(), kShownBytes));
        if (ascii_) {
            if (ContainsFolded(shown, lower_)) {
                return true;
            }
            if (!HasLetterFoldingToAscii(shown)) {
                return false;
            }
        }
        return EntryListModel::ShownText(entry).contains(text_, Qt::CaseInsensitive);
    }

private:
    QString text_;
    bool ascii_ = false;
    std::string lower_;
};

} // namespace

EntrySearch::EntrySearch(const EntryListModel& model, QObject* parent)
    : QObject(parent), model_(model) {
    // Any change to the rows stops the worker before the change is made.
    for (auto signal :
         {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved}) {
        connect(&model_, signal, this, &EntrySearch::Stop, Qt::DirectConnection);
    }
    connect(&model_, &QAbstractItemModel::modelAboutToBeReset, this, &EntrySearch::Stop,
            Qt::DirectConnection);
    connect(&model_, &QAbstractItemModel::layoutAboutToBeChanged, this, &EntrySearch::Stop,
            Qt::DirectConnection);
}

EntrySearch::~EntrySearch() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
        next_.reset();
        ++generation_;
    }
    wake_.notify_one();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void EntrySearch::Stop() {
    std::unique_lock lock(mutex_);
    next_.reset();
    // A result already on its way belongs to the stopped search.
    ++generation_;
    idle_.wait(lock, [this] { return !busy_; });
}

bool EntrySearch::Matches(std::string_view entry, const QString& text) {
    return Needle(text).In(entry);
}

void EntrySearch::Start(const QString& text, int start, Direction direction) {
    {
        const std::lock_guard lock(mutex_);
        const unsigned generation = ++generation_;
        next_ = Job{text, start, direction, model_.Count(), generation};
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { Work(); });
        }
    }
    wake_.notify_one();
}

void EntrySearch::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || next_.has_value(); });
        if (quit_) {
            return;
        }
        const Job job = std::move(*next_);
        next_.reset();
        busy_ = true;
        std::optional<int> found;
        {
            // Held while the entries are read, and let go before Stop hears of it.
            const ListUse::Hold reading(model_.Use(), ListUse::Kind::Search);
            lock.unlock();
            found = Run(job);
            lock.lock();
        }
        busy_ = false;
        idle_.notify_all();
        if (!found) {
            continue;
        }
        // Handed over under the lock, which orders it before Deliver reads it.
        result_ = Result{*found, job.generation};
        QMetaObject::invokeMethod(this, &EntrySearch::Deliver, Qt::QueuedConnection);
    }
}

void EntrySearch::Deliver() {
    std::optional<Result> result;
    {
        const std::lock_guard lock(mutex_);
        result = std::exchange(result_, std::nullopt);
    }
    // A result of a search that a newer one or a stop has replaced is dropped.
    if (result && result->generation == generation_.load()) {
        emit Found(result->row);
    }
}

std::optional<int> EntrySearch::Run(const Job& job) const {
    const Needle needle(job.text);
    const auto count = static_cast<long long>(job.count);
    if (count == 0) {
        return -1;
    }
    const long long step = job.direction == Direction::Forward ? 1 : -1;
    long long row = ((job.start % count) + count) % count;
    for (long long seen = 0; seen < count; ++seen) {
        if ((seen & 0xFF) == 0 && generation_.load(std::memory_order_relaxed) != job.generation) {
            return std::nullopt;
        }
        if (needle.In(model_.EntryAt(static_cast<std::size_t>(row)))) {
            return static_cast<int>(row);
        }
        row += step;
        if (row == count) {
            row = 0;
        } else if (row < 0) {
            row = count - 1;
        }
    }
    return -1;
}

} // namespace tessaryn
