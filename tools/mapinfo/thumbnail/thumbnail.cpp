/*
 * Turns three command-line arguments into one PNG file and an exit code. The arguments are checked
 * first, and a bad one returns 2 with its message left in `problem`. After that the archive is
 * opened, a picture made from it and encoded in memory, and only then is OUT written, so an
 * earlier failure leaves OUT untouched. Those later failures go through Fail, which prints the
 * reason and gives 1.
 */
#include "thumbnail.h"

#include "export.h"
#include "mapinfo/thumbnail.h"
#include "platform.h"
#include "png/png.h"
#include "report.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <new>
#include <optional>

namespace zmi::report {
namespace {

// A positive count of pixels; a larger one than the thumbnail's largest is
// taken as that, as Explorer's is.
std::optional<int> ParseSize(const std::string& text) {
    if (text.empty()) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Capping at each digit keeps the product from overflowing however long the text is, while
        // a later non-digit is still refused.
        value = std::min(value * 10 + (c - '0'), thumbnail::kLargest);
    }
    // Zeros alone, such as "000", end here; "007" gives 7.
    if (value < 1) return std::nullopt;
    return value;
}

int Fail(const std::string& path, std::string_view reason) {
    std::cerr << "mapinfo: " << Printable(platform::Shown(path)) << ": " << Printable(reason)
              << "\n";
    return 1;
}

}  // namespace

int WriteThumbnail(std::span<const std::string> args, std::string& problem) {
    if (args.size() != 3) {
        problem = "--thumbnail takes SIZE ARCHIVE OUT.png";
        return 2;
    }
    const std::optional<int> size = ParseSize(args[0]);
    if (!size) {
        problem = "--thumbnail takes a size of 1 or more pixels, not " + Printable(args[0]);
        return 2;
    }
    const std::string& archive = args[1];
    const std::string& out = args[2];
    try {
        std::unique_ptr<const TMapInfo> table;
        try {
            TMapInfoOptions options;
            options.opener = platform::OpenerFor(archive);
            table = std::make_unique<const TMapInfo>(platform::Shown(archive), std::move(options));
        } catch (const std::bad_alloc&) {
            // bad_alloc is itself a std::exception, so without this the next handler would take it
            // and the outer "out of memory" answer would be missed.
            throw;
        } catch (const std::exception& e) {
            return Fail(archive, e.what());
        }
        const std::optional<picture::Image> image = thumbnail::Make(*table, {*size, *size});
        if (!image) return Fail(archive, "no map's picture can be shown");
        const std::string bytes = png::Encode(PngImageOf(*image), png::Packing::Quick);
        // Into OUT itself: a file manager's service may have made it, and
        // reads the picture back through the descriptor it keeps open.
        std::string reason;
        // From here on a failure is reported against OUT, not the archive.
        if (platform::WriteFile(out, bytes, platform::Placing::Into, reason) !=
            platform::Written::Yes)
            return Fail(out, reason);
        return 0;
    } catch (const std::bad_alloc&) {
        return Fail(archive, "out of memory");
    } catch (const std::exception& e) {
        return Fail(archive, e.what());
    } catch (...) {
        return Fail(archive, "failed");
    }
}

}  // namespace zmi::report
