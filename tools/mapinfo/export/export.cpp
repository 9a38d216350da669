#include "export.h"

#include "platform.h"
#include "png/png.h"
#include "report.h"
#include "scan.h"
#include "text/ascii.h"
#include "zip/errors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zmi::report {

png::Image PngImageOf(const picture::Image& picture) try {
    png::Image image{.width = static_cast<std::uint32_t>(picture.width),
                     .height = static_cast<std::uint32_t>(picture.height),
                     .hasAlpha = picture.hasAlpha};
    image.rgba.resize(picture.pixels.size() * 4);
    std::uint8_t* out = image.rgba.data();
    for (const std::uint32_t p : picture.pixels) {
        *out++ = static_cast<std::uint8_t>(p >> 16);
        *out++ = static_cast<std::uint8_t>(p >> 8);
        *out++ = static_cast<std::uint8_t>(p);
        *out++ = static_cast<std::uint8_t>(p >> 24);
    }
    return image;
} catch (const std::bad_alloc&) {
    throw EOutOfMemory();
}

namespace {

bool IsReservedDeviceName(std::string_view name) {
    // Windows opens these devices whatever the extension, in any case.
    const std::string_view stem = name.substr(0, name.find('.'));
    for (const std::string_view device : {"con", "prn", "aux", "nul"})
        if (text::EqualIgnoringCase(stem, device)) return true;
    const std::string_view port = stem.substr(0, 3);
    return stem.size() == 4 &&
           (text::EqualIgnoringCase(port, "com") || text::EqualIgnoringCase(port, "lpt")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 200) return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", ch) != nullptr) return false;
    }
    // Windows drops a trailing dot or space, which would make two names one.
    return name.back() != '.' && name.back() != ' ' && !IsReservedDeviceName(name);
}

bool ExportLevelShots(const TMapInfo& table, std::string_view archive, const ExportOptions& options,
                      std::ostream& out, std::ostream& err) {
    bool allWritten = true;
    const auto Entry = [&](const std::string& stored) {
        return options.codepage ? options.codepage->Utf8(stored) : stored;
    };
    const auto Write = [&](const std::string& map, const TLevelShot& shot) {
        const std::string entry = Entry(shot.Entry);
        const auto Refuse = [&](std::string_view what, std::string_view why) {
            err << "mapinfo: " << Printable(archive) << ": " << Printable(entry) << ": "
                << Printable(what) << ": " << why << "\n";
            allWritten = false;
        };
        if (!IsPlainFileName(map)) {
            Refuse(map, "the map's name is not a plain file name; not written");
            return;
        }
        // A JPEG's bytes of up to 16 MiB are written from where they were read, not copied.
        std::string_view bytes;
        std::string encoded;
        std::string name = map;
        if (shot.Format == picture::Format::Jpeg) {
            // The JPEG as its maker saved it: decoding and encoding again would only lose.
            bytes = shot.Text();
            name += ".jpg";
        } else {
            const auto image = picture::Decode(shot.Format, shot.View());
            if (!image) {
                Refuse(map, FaultText(TPictureFault::Damaged) + "; not written");
                return;
            }
            encoded = png::Encode(PngImageOf(*image));
            bytes = encoded;
            name += ".png";
        }
        const std::string path = platform::FileIn(options.folder, name);
        const std::string shown = platform::Shown(path);
        // With --force a picture takes the old one's place in one step, so that
        // no failure on the way leaves the old one cut short or gone.
        std::string reason;
        const platform::Written written = platform::WriteFile(
            path, bytes, options.replace ? platform::Placing::Replace : platform::Placing::IntoNew,
            reason);
        if (written == platform::Written::Exists) {
            // A run again over the same archives finds its own files: that is no failure.
            if (platform::HoldsExactly(path, bytes))
                out << Printable(archive) << ": " << Printable(entry) << " -> " << Printable(shown)
                    << " (already there)\n";
            else
                Refuse(shown, "exists (--force replaces it)");
            return;
        }
        if (written == platform::Written::No) {
            Refuse(shown, reason);
            return;
        }
        out << Printable(archive) << ": " << Printable(entry) << " -> " << Printable(shown) << "\n";
    };

    // Every map judged in turn under one budget, as the listing judges them,
    // even where another archive's copy of its picture wins: the verdicts are
    // then the listing's.
    TPictureBudget budget;
    bool notChecked = false;
    std::set<std::string, std::less<>> told;
    std::vector<bool> matched(options.picks ? options.picks->size() : 0);
    for (int i = 0; i < table.Count; ++i) {
        const std::string& map = table.Maps[static_cast<std::size_t>(i)].MapName;
        TLevelShotCheck check = table.CheckLevelShot(i, budget);
        if (check.NotChecked && !notChecked) {
            notChecked = true;
            err << "mapinfo: " << Printable(archive) << ": " << PicturesNotCheckedText() << "\n";
            allWritten = false;
        }
        if (options.picks) {
            const auto picked = std::find(options.picks->begin(), options.picks->end(),
                                          std::pair{map, PictureKey(check)});
            if (picked == options.picks->end()) continue;
            matched[static_cast<std::size_t>(picked - options.picks->begin())] = true;
        }
        for (const TPictureProblem& problem : check.Problems) {
            // Two maps may share a picture: its fault is reported once.
            if (!told.insert(problem.Entry).second) continue;
            err << "mapinfo: " << Printable(archive) << ": " << Printable(Entry(problem.Entry))
                << ": " << Printable(map) << ": " << FaultText(problem.Fault) << "; not written\n";
            allWritten = false;
        }
        if (check.Shot) Write(map, *check.Shot);
    }
    // This archive's copy of a picture whose map another archive describes.
    for (std::size_t k = 0; k < matched.size(); ++k) {
        if (matched[k]) continue;
        const auto& [map, picture] = (*options.picks)[k];
        const auto shot = table.ReadPictureNamed(picture);
        if (shot && picture::ReadSize(shot->Format, shot->View())) {
            Write(map, *shot);
            continue;
        }
        err << "mapinfo: " << Printable(archive) << ": " << Printable(Entry(picture)) << ": "
            << Printable(map) << ": " << FaultText(TPictureFault::Damaged) << "; not written\n";
        allWritten = false;
    }
    return allWritten;
}

std::string PictureKey(const TLevelShotCheck& check) {
    if (check.Shot) return EntryKey(check.Shot->Entry);
    return check.Problems.empty() ? std::string() : EntryKey(check.Problems.front().Entry);
}

}  // namespace zmi::report
