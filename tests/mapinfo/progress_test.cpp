// The progress line: drawn at most ten times a second, and cleared whole.
#include "progress.h"

#include <gtest/gtest.h>

namespace zmi::report {
namespace {

using namespace std::chrono_literals;

struct Terminal {
    std::chrono::steady_clock::time_point now{};
    std::string seen;
    int draws = 0;
};

Progress On(Terminal& t, std::size_t total, bool shown = true) {
    return Progress(
        total, shown,
        [&t](std::string_view s) {
            t.seen += s;
            if (s.find("archives") != std::string_view::npos) ++t.draws;
        },
        [&t] { return t.now; });
}

TEST(Progress, DrawsAtMostTenTimesASecond) {
    Terminal t;
    {
        Progress p = On(t, 100000);
        // A hundred thousand archives in two seconds: the first count, then one per tenth.
        for (std::size_t done = 1; done <= 100000; ++done) {
            t.now += 20us;
            p.Show(done);
        }
        EXPECT_EQ(t.draws, 20);
        EXPECT_NE(t.seen.find("\rmapinfo: 1 of 100000 archives"), std::string::npos);
        EXPECT_NE(t.seen.find("\rmapinfo: 5001 of 100000 archives"), std::string::npos);
        // A message clears the line; it is drawn again no sooner than the interval allows.
        p.Clear();
        p.Show(100000);
        EXPECT_EQ(t.draws, 20);
        t.now += 100ms;
        p.Show(100000);
        EXPECT_EQ(t.draws, 21);
    }
    // The last line is cleared whole when the run ends.
    const std::string last = "mapinfo: 100000 of 100000 archives";
    EXPECT_TRUE(t.seen.ends_with("\r" + last + "\r" + std::string(last.size(), ' ') + "\r"));
}

TEST(Progress, NothingWhereNotShown) {
    Terminal t;
    {
        Progress p = On(t, 300, false);
        for (std::size_t done = 1; done <= 300; ++done) {
            t.now += 1s;
            p.Show(done);
        }
    }
    EXPECT_EQ(t.seen, "");
}

}  // namespace
}  // namespace zmi::report
