// For cases that need a program the build may not have found (ImageMagick's
// convert, libjpeg-turbo's jpegtran): without it they are skipped, saying why,
// except where ZMI_REQUIRE_TOOLS=1 (scripts/test sets it), where the skip is a
// failure, so that a missing tool cannot pass for a green run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace zmi::test {

inline bool ToolsRequired() {
    const char* value = std::getenv("ZMI_REQUIRE_TOOLS");
    return value && std::string_view(value) == "1";
}

}  // namespace zmi::test

// Ends the test as GTEST_SKIP() does, or as GTEST_FAIL() where the tools are
// required; the reason is streamed after it in either case.
#define ZMI_SKIP_WITHOUT_TOOL()                                                                   \
    return GTEST_MESSAGE_(::zmi::test::ToolsRequired()                                            \
                              ? "Failed: a tool is missing and ZMI_REQUIRE_TOOLS=1"               \
                              : "Skipped",                                                        \
                          ::zmi::test::ToolsRequired() ? ::testing::TestPartResult::kFatalFailure \
                                                       : ::testing::TestPartResult::kSkip)
