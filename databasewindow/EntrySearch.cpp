#include "databasewindow/EntrySearch.h"

#include "databasewindow/EntryListModel.h"

#include <algorithm>

namespace tessaryn {

namespace {

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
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
        // Paths are nearly always ASCII, and then comparing bytes gives what decoding would,
        // at a fraction of the cost.
        const std::string_view shown = entry.substr(0, std::min(entry.size(), kShownBytes));
        if (ascii_ && IsAscii(shown)) {
            return std::search(shown.begin(), shown.end(), lower_.begin(), lower_.end(),
                               [](char a, char b) { return LowerAscii(a) == b; }) != shown.end();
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
    Stop();
}

void EntrySearch::Stop() {
    stop_ = true;
    if (worker_.joinable()) {
        worker_.join();
    }
    stop_ = false;
    // A result already on its way belongs to the stopped search.
    ++generation_;
}

bool EntrySearch::Matches(std::string_view entry, const QString& text) {
    return Needle(text).In(entry);
}

void EntrySearch::Start(const QString& text, int start, Direction direction) {
    Stop();
    const unsigned generation = generation_;
    const auto count = static_cast<long long>(model_.Count());
    worker_ = std::thread([this, needle = Needle(text), start, direction, count, generation] {
        int found = -1;
        if (count > 0) {
            const long long step = direction == Direction::Forward ? 1 : -1;
            long long row = ((start % count) + count) % count;
            for (long long seen = 0; seen < count; ++seen) {
                if ((seen & 0xFF) == 0 && stop_.load(std::memory_order_relaxed)) {
                    return;
                }
                if (needle.In(model_.EntryAt(static_cast<std::size_t>(row)))) {
                    found = static_cast<int>(row);
                    break;
                }
                row = (row + step + count) % count;
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, found, generation] {
                if (generation == generation_) {
                    emit Found(found);
                }
            },
            Qt::QueuedConnection);
    });
}

} // namespace tessaryn
