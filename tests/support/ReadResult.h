#pragma once

#include "core/Result.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <system_error>

namespace tessaryn::test {

// A text reader's result in the form a table of cases states it: the text, or nullopt for a
// file that holds no text to give (no field, no line). Any other failure fails the test.
inline std::optional<std::string> TextOrNothing(const Result<std::string>& result) {
    if (result) {
        return *result;
    }
    EXPECT_EQ(result.Error().code, std::errc::no_message_available) << result.Error().Reason();
    EXPECT_FALSE(result.Error().Reason().empty());
    return std::nullopt;
}

} // namespace tessaryn::test
