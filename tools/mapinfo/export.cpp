#include "export.h"

#include "platform.h"
#include "png/png.h"
#include "report.h"
#include "text/ascii.h"

#include <cstring>
#include <set>
#include <string>
#include <string_view>

namespace zmi::report {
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
    // Every map judged in turn under one budget, as the listing judges them,
    // whether or not its picture is this archive's to write: the verdicts
    // then are the listing's.
    TPictureBudget budget;
    bool notChecked = false;
    std::set<std::string, std::less<>> told;
    for (int i = 0; i < table.Count; ++i) {
        const std::string& map = table.Maps[static_cast<std::size_t>(i)].MapName;
        TLevelShotCheck check = table.CheckLevelShot(i, budget);
        if (check.NotChecked && !notChecked) {
            notChecked = true;
            err << "mapinfo: " << Printable(archive) << ": " << PicturesNotCheckedText() << "\n";
            allWritten = false;
        }
        if (options.only && !options.only->contains(map)) continue;
        const auto Entry = [&](const std::string& stored) {
            return options.codepage ? options.codepage->Utf8(stored) : stored;
        };
        for (const TPictureProblem& problem : check.Problems) {
            // Two maps may share a picture: its fault is told once.
            if (!told.insert(problem.Entry).second) continue;
            err << "mapinfo: " << Printable(archive) << ": " << Printable(Entry(problem.Entry))
                << ": " << Printable(map) << ": " << FaultText(problem.Fault) << "; not written\n";
            allWritten = false;
        }
        const std::optional<TLevelShot>& shot = check.Shot;
        if (!shot) continue;
        const std::string entry = Entry(shot->Entry);
        const auto Refuse = [&](std::string_view what, std::string_view why) {
            err << "mapinfo: " << Printable(archive) << ": " << Printable(entry) << ": "
                << Printable(what) << ": " << why << "\n";
            allWritten = false;
        };
        if (!IsPlainFileName(map)) {
            Refuse(map, "the map's name is not a plain file name; not written");
            continue;
        }
        // A JPEG's bytes of up to 16 MiB are written from where they were read, not copied.
        std::string_view bytes;
        std::string encoded;
        std::string name = map;
        if (shot->Format == picture::Format::Jpeg) {
            // The JPEG as its maker saved it: decoding and encoding again would only lose.
            bytes = shot->Text();
            name += ".jpg";
        } else {
            const auto image = picture::Decode(shot->Format, shot->View());
            if (!image) {
                Refuse(map, FaultText(TPictureFault::Damaged) + "; not written");
                continue;
            }
            png::Image rgba{.width = static_cast<std::uint32_t>(image->width),
                            .height = static_cast<std::uint32_t>(image->height),
                            .hasAlpha = image->hasAlpha};
            rgba.rgba.reserve(image->pixels.size() * 4);
            for (const std::uint32_t p : image->pixels)
                for (const int shift : {16, 8, 0, 24})
                    rgba.rgba.push_back(static_cast<std::uint8_t>(p >> shift));
            encoded = png::Encode(rgba);
            bytes = encoded;
            name += ".png";
        }
        const std::string path = options.folder + "/" + name;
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
            continue;
        }
        if (written == platform::Written::No) {
            Refuse(shown, reason);
            continue;
        }
        out << Printable(archive) << ": " << Printable(entry) << " -> " << Printable(shown) << "\n";
    }
    return allWritten;
}

}  // namespace zmi::report
