#include "core/FileError.h"

namespace tessaryn {

std::string FileError::Reason() const {
    return detail.empty() ? code.message() : detail;
}

FileError FileError::FromErrno(std::string path, int error) {
    return FileError{std::move(path), std::error_code(error, std::generic_category()), {}};
}

} // namespace tessaryn
