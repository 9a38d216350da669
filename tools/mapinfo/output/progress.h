// The count of archives read, on one line of the terminal that each new
// count overwrites.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace zmi::report {

class Progress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Writer = std::function<void(std::string_view)>;
    // A terminal is slow, and a count that changes faster than anyone reads
    // it only costs: the line is drawn at most this often.
    static constexpr std::chrono::milliseconds kInterval{100};

    Progress(
        std::size_t total, bool shown, Writer write,
        Clock clock = [] { return std::chrono::steady_clock::now(); })
        : total_(total), shown_(shown), write_(std::move(write)), clock_(std::move(clock)) {}
    ~Progress() { Clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Clear() {
        if (width_ == 0) return;
        write_("\r" + std::string(width_, ' ') + "\r");
        width_ = 0;
    }
    void Show(std::size_t done) {
        if (!shown_) return;
        const auto now = clock_();
        if (drawn_ && now - last_ < kInterval) return;
        const std::string line =
            "mapinfo: " + std::to_string(done) + " of " + std::to_string(total_) + " archives";
        write_("\r" + line);
        width_ = line.size();
        last_ = now;
        drawn_ = true;
    }
    bool Active() const { return shown_; }

private:
    std::size_t total_;
    bool shown_;
    Writer write_;
    Clock clock_;
    std::size_t width_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace zmi::report
