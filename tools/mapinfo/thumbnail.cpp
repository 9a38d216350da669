#include "thumbnail.h"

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
#include <random>

namespace zmi::report {
namespace {

// A positive count of pixels; a larger one than the thumbnail's largest is
// taken as that, as Explorer's is.
std::optional<int> ParseSize(const std::string& text) {
    if (text.empty()) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = std::min(value * 10 + (c - '0'), thumbnail::kLargest);
    }
    if (value < 1) return std::nullopt;
    return value;
}

png::Image ToPng(const picture::Image& image) {
    png::Image out{.width = static_cast<std::uint32_t>(image.width),
                   .height = static_cast<std::uint32_t>(image.height),
                   .hasAlpha = image.hasAlpha};
    out.rgba.reserve(image.pixels.size() * 4);
    for (const std::uint32_t p : image.pixels)
        for (const int shift : {16, 8, 0, 24})
            out.rgba.push_back(static_cast<std::uint8_t>(p >> shift));
    return out;
}

// The file written beside OUT until it is whole: in OUT's folder, so that the
// rename that puts it in place never crosses a file system.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& out) {
        const std::size_t cut = platform::FolderPart(out);
        std::random_device random;
        // A name someone else holds is passed over; ten in a row are not chance.
        for (int tries = 0; tries < 10; ++tries) {
            path_ = out.substr(0, cut) + "." + out.substr(cut) + "." + std::to_string(random()) +
                    ".tmp";
            file_ = std::make_unique<platform::OutputFile>(path_, false);
            if (file_->ok()) {
                created_ = true;
                return;
            }
        }
    }
    ~TemporaryFile() {
        file_.reset();
        if (created_ && !kept_) platform::RemoveFile(path_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Writes the bytes and puts the file in the place of `out`; false, with
    // the reason, when any step fails (and the file is removed).
    bool Commit(std::string_view bytes, const std::string& out, std::string& reason) {
        if (!file_->ok() || !file_->Write(bytes) || !file_->Close()) {
            reason = file_->error();
            return false;
        }
        if (!platform::MoveIntoPlace(path_, out, reason)) return false;
        kept_ = true;
        return true;
    }

private:
    std::string path_;
    std::unique_ptr<platform::OutputFile> file_;
    bool created_ = false;
    bool kept_ = false;
};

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
            throw;
        } catch (const std::exception& e) {
            return Fail(archive, e.what());
        }
        const std::optional<picture::Image> image = thumbnail::Make(*table, {*size, *size});
        if (!image) return Fail(archive, "no map's picture can be shown");
        const std::string bytes = png::Encode(ToPng(*image), png::Packing::Quick);
        TemporaryFile file(out);
        std::string reason;
        if (!file.Commit(bytes, out, reason)) return Fail(out, reason);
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
