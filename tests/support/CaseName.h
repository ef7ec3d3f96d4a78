#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tessaryn::test {

// Names each row of a parameter table after its `name` field, so a failure says which case.
struct CaseName {
    template <class Case> std::string operator()(const testing::TestParamInfo<Case>& row) const {
        return row.param.name;
    }
};

} // namespace tessaryn::test
