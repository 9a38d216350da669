// The tool's worker pool: every task done once, outcomes handed over in order,
// never more begun than the window allows.
#include "pool.h"

#include <gtest/gtest.h>
#include <atomic>
#include <vector>

namespace zmi::pool {
namespace {

TEST(Pool, DeliversInOrderWithinTheWindow) {
    for (const unsigned threads : {1u, 2u, 8u}) {
        for (const std::size_t window : {std::size_t{1}, std::size_t{3}, std::size_t{32}}) {
            constexpr std::size_t kCount = 500;
            std::vector<std::atomic<int>> done(kCount);
            std::atomic<std::size_t> delivered{0};
            std::atomic<std::size_t> ahead{0};
            std::vector<std::size_t> order;
            RunInOrder(
                kCount, threads, window,
                [&](std::size_t i) {
                    // The task may only begin while it lies within the window.
                    const std::size_t seen = delivered.load();
                    if (i >= seen + window) ahead.fetch_add(1);
                    // Later tasks finish sooner now and then, so outcomes wait their turn.
                    volatile unsigned spin = static_cast<unsigned>((kCount - i) % 7) * 2000;
                    while (spin) spin = spin - 1;
                    done[i].fetch_add(1);
                },
                [&](std::size_t i) {
                    EXPECT_EQ(done[i].load(), 1) << i;
                    order.push_back(i);
                    delivered.store(i + 1);
                });
            ASSERT_EQ(order.size(), kCount);
            for (std::size_t i = 0; i < kCount; ++i) EXPECT_EQ(order[i], i);
            EXPECT_EQ(ahead.load(), 0u) << threads << " threads, window " << window;
        }
    }
}

TEST(Pool, NothingToDo) {
    int calls = 0;
    RunInOrder(
        0, 4, 8, [&](std::size_t) { ++calls; }, [&](std::size_t) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_GE(Cores(), 1u);
}

}  // namespace
}  // namespace zmi::pool
