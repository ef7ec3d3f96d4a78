#include "databasewindow/ListOrigin.h"

#include "databasewindow/EntryListModel.h"

#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace tessaryn {

namespace {

constexpr std::string_view kPlaceholder = "DATABASE";

// The path as the system would resolve it from here, without asking the file system.
std::filesystem::path Absolute(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::absolute(path, ignored).lexically_normal();
}

} // namespace

// The placeholder is known by where it was put, never by its text alone: an entry of the user's
// may read "DATABASE" too. Whatever takes it from the first row ends that for good; a change
// the model does not say enough about counts as one, since leaving a real entry out of the file
// would lose it, where writing the placeholder only keeps a known fault.
ListOrigin::ListOrigin(EntryListModel& list, QObject* parent) : QObject(parent), list_(list) {
    connect(&list_, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int) {
                if (first == 0) {
                    placeholder_ = false;
                }
            });
    connect(&list_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { RowsInserted(first, last); });
    connect(&list_, &QAbstractItemModel::rowsMoved, this, [this] { placeholder_ = false; });
    connect(&list_, &QAbstractItemModel::layoutChanged, this, [this] { placeholder_ = false; });
    // A load announces its appends as a reset; one that leaves fewer rows took some away.
    connect(&list_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { countBeforeReset_ = list_.Count(); });
    connect(&list_, &QAbstractItemModel::modelReset, this, [this] {
        if (list_.Count() < countBeforeReset_ || list_.Count() == 0) {
            placeholder_ = false;
        }
    });
}

void ListOrigin::RowsInserted(int first, int last) {
    // Rows put in front of the placeholder move it down.
    if (first == 0 && list_.Count() > static_cast<std::size_t>(last) + 1) {
        placeholder_ = false;
    }
}

void ListOrigin::Clear() {
    path_.clear();
    placeholder_ = false;
    incomplete_ = false;
}

void ListOrigin::PlaceholderAdded() {
    placeholder_ = list_.Count() == 1 && list_.EntryAt(0) == kPlaceholder;
}

void ListOrigin::ReadFrom(const std::string& path) {
    path_ = path;
    incomplete_ = false;
}

bool ListOrigin::IsOrigin(const std::string& path) const {
    if (path_.empty() || path.empty()) {
        return false;
    }
    if (Absolute(path) == Absolute(path_)) {
        return true;
    }
    struct stat origin {};
    struct stat other {};
    return ::stat(path_.c_str(), &origin) == 0 && ::stat(path.c_str(), &other) == 0 &&
           origin.st_dev == other.st_dev && origin.st_ino == other.st_ino;
}

bool ListOrigin::HoldsPlaceholder() const {
    return placeholder_ && list_.Count() > 0 && list_.EntryAt(0) == kPlaceholder;
}

} // namespace tessaryn
