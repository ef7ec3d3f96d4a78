/*
 * Builds the errors that file routines return; a detail text, where set, wins over the code's
 * message.
 */
#include "core/FileError.h"

namespace tessaryn {

std::string FileError::Reason() const {
    return detail.empty() ? code.message() : detail;
}

FileError FileError::FromErrno(std::string path, int error) {
    // The generic category is the one whose values are errno numbers.
    return FileError{std::move(path), std::error_code(error, std::generic_category()), {}};
}

FileError FileError::NotRegularFile(std::string path) {
    return FileError{std::move(path), std::make_error_code(std::errc::invalid_argument),
                     "Not a regular file"};
}

} // namespace tessaryn
