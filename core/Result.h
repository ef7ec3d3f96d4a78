#pragma once

#include "core/FileError.h"

#include <optional>
#include <utility>
#include <variant>

namespace tessaryn {

// What every reader and writer of the core returns: the value, or the FileError that says why
// there is none. Tested as `if (!result)`; the value is `*result`, the failure `result.Error()`.
template <class T> class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(FileError error) : state_(std::in_place_index<1>, std::move(error)) {}

    explicit operator bool() const noexcept { return state_.index() == 0; }

    [[nodiscard]] T& operator*() & { return std::get<0>(state_); }
    [[nodiscard]] const T& operator*() const& { return std::get<0>(state_); }
    [[nodiscard]] T&& operator*() && { return std::get<0>(std::move(state_)); }
    [[nodiscard]] T* operator->() { return &std::get<0>(state_); }
    [[nodiscard]] const T* operator->() const { return &std::get<0>(state_); }

    [[nodiscard]] const FileError& Error() const { return std::get<1>(state_); }

    [[nodiscard]] T ValueOr(T fallback) const& { return *this ? **this : std::move(fallback); }

private:
    std::variant<T, FileError> state_;
};

// A writer's result: success, or the FileError.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(FileError error) : error_(std::move(error)) {}

    explicit operator bool() const noexcept { return !error_.has_value(); }

    [[nodiscard]] const FileError& Error() const { return error_.value(); }

private:
    std::optional<FileError> error_;
};

} // namespace tessaryn
