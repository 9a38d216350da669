// Arbitrary bytes as an archive, through the whole table. The reader's own
// exceptions are answers; anything else (another exception, a sanitizer
// report, a leak) is a fault.
#include "mapinfo/map_info.h"
#include "picture/picture.h"
#include "zip/errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    zmi::TMapInfoOptions options;
    options.opener = [&bytes] { return std::make_unique<zmi::zip::MemorySource>(bytes); };
    options.onMessage = [](const zmi::zip::Message&) {};
    try {
        // Either kind, for the order in which each looks for a map's picture.
        const zmi::TMapInfo table(size % 2 ? "fuzz.iwd" : "fuzz.pk3", std::move(options));
        if (table.Count < 0 || table.Count > zmi::TMapInfo::kSlots) __builtin_trap();
        for (int i = 0; i < table.Count; ++i)
            if (const auto shot = table.ReadLevelShot(i))
                (void)zmi::picture::ReadSize(shot->Format, shot->View());
        // The listings' way, every map under one budget that never runs over.
        zmi::TPictureBudget budget;
        for (int i = 0; i < table.Count; ++i) (void)table.CheckLevelShot(i, budget);
        if (budget.reads > zmi::TPictureBudget::kReads ||
            budget.bytes > zmi::TPictureBudget::kBytes)
            __builtin_trap();
    } catch (const zmi::Exception&) {
    }
    return 0;
}
