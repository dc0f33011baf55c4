// Names of scratch files that belong to the running test case, so that cases never
// share a file and a leftover file says which case made it.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace mirvak::testing {

// prefix + suite + "_" + case + suffix, with the '/' of parameterised names made '_'.
inline std::string TestFileName(const char* prefix, const char* suffix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(prefix) + info->test_suite_name() + "_" + info->name() + suffix;
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

}  // namespace mirvak::testing
