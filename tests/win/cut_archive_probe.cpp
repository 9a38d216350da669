// Builds a table from an archive through the Windows file source while the
// driver (cut_archive_test.py) cuts the file short under it, as a network
// share or a removable disk that fails under the reader does. It stops once,
// when the reader first asks for a view of the directory, says "cut?" and
// waits for a line on its standard input; then it goes on and tells how the
// build ended. A build that faults ends the program instead.
#include "mapinfo/map_info.h"
#include "win/file_source.h"
#include "win/text.h"
#include "zip/errors.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

class StoppingSource final : public zmi::zip::ByteSource {
public:
    explicit StoppingSource(std::unique_ptr<zmi::zip::ByteSource> inner)
        : inner_(std::move(inner)) {}
    std::uint64_t size() const override { return inner_->size(); }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buf) override {
        return inner_->readAt(offset, buf);
    }
    std::span<const std::uint8_t> View(std::uint64_t offset) override {
        const auto view = inner_->View(offset);
        std::puts("cut?");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin)) std::exit(3);
        return view;
    }

private:
    std::unique_ptr<zmi::zip::ByteSource> inner_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: cut_archive_probe ARCHIVE\n", stderr);
        return 2;
    }
    const std::string path = argv[1];
    zmi::TMapInfoOptions options;
    options.opener = [&path] {
        return std::make_unique<StoppingSource>(
            zmi::win::OpenFileSourceW(zmi::win::WideFromNarrow(path, CP_ACP)));
    };
    try {
        const zmi::TMapInfo table(path, std::move(options));
        std::printf("maps: %d\n", table.Count);
    } catch (const zmi::Exception& e) {
        std::printf("error: %s\n", e.what());
    }
    return 0;
}
