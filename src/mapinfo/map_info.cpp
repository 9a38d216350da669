#include "mapinfo/map_info.h"

#include "mapinfo/arena_parser.h"
#include "mapinfo/level_shots.h"
#include "mapinfo/strings.h"
#include "text/ascii.h"
#include "zip/errors.h"

#include <algorithm>
#include <new>
#include <set>

namespace zmi {
namespace {

constexpr char kColourCode = '^';

constexpr std::string_view kArenasTxt = TMapInfo::kArenasTxt;

// Beside the pictures' places, where the Quake III family keeps its arenas.txt.
constexpr auto kSidePlaces = [] {
    std::array<zip::ZipReader::AlsoKeep::Place, level_shots::kPlaces.size() + 1> places{};
    for (std::size_t k = 0; k < level_shots::kPlaces.size(); ++k)
        places[k] = level_shots::kPlaces[k];
    // Of its length alone, so that the many other ".txt" names cost no more than any.
    places.back() = {"scripts/", ".txt", kArenasTxt.size()};
    return places;
}();

}  // namespace

std::string_view Extension(std::string_view name) {
    for (std::size_t i = name.size(); i-- > 0;) {
        if (name[i] == '.') return name.substr(i);
        if (name[i] == '\\' || name[i] == ':') break;
    }
    return {};
}

std::string CountText(std::string_view format, int count) {
    std::string text;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            text += format[i];
            continue;
        }
        switch (format[++i]) {
            case 'd': text += std::to_string(count); break;
            case 's': text += count == 1 ? "" : "s"; break;
            default: text += format[i]; break;
        }
    }
    return text;
}

std::string StripColourCodes(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kColourCode) i += 2;
        if (i < text.size()) result += text[i];
    }
    return result;
}

bool IsArchiveName(std::string_view name) {
    const std::string ext = text::LowerAscii(Extension(name));
    return ext == strings::SExtensionPk3 || ext == ".iwd";
}

bool IsCod2Name(std::string_view name) {
    return text::LowerAscii(Extension(name)) != strings::SExtensionPk3;
}

TMapInfo::TMapInfo(std::string path, TMapInfoOptions options) try {
    Count = 0;
    IsCod2 = options.isCod2.value_or(IsCod2Name(path));
    Zip = std::make_unique<zip::ZipReader>();
    Zip->SetOpener(std::move(options.opener));
    Zip->SetChecksumWanted(options.checksum);
    onMessage_ = std::move(options.onMessage);
    if (onMessage_) Zip->SetMessageHandler([this](const zip::Message& m) { Deliver(m); });
    FileName = std::move(path);
    ScanArchive();
    LinkLevelShots();
    // Nothing reads the archive again, so nothing more can be shown.
    Zip->SetMessageHandler({});
    onMessage_ = {};
    shown_.clear();
} catch (const std::bad_alloc&) {
    throw EOutOfMemory();
}

TMapInfo::~TMapInfo() = default;

void TMapInfo::Deliver(const zip::Message& m) {
    if (!onMessage_) return;
    // One archive can raise the same message for thousands of entries; each
    // distinct one is passed on once per build.
    std::string key;
    for (const std::string_view part : {m.caption, m.text, m.entry}) {
        key += part;
        key += '\0';
    }
    if (shown_.insert(std::move(key)).second) onMessage_(m);
}

void TMapInfo::Warn(std::string_view text, std::string_view entry) {
    Deliver({text, zip::kZipErrorCaption, entry});
}

void TMapInfo::ScanArchive() {
    Zip->SetZipName(FileName);
    // One opening for the directory and every description read from it, so
    // that a build costs one open whatever the count; closed on the way out.
    const zip::ZipReader::KeepOpen open(*Zip);
    // Only map descriptions are kept, and only as many as the table may try,
    // so the directory of a large texture pack costs no more memory than one
    // without textures, and every entry it holds is one to read.
    // Beside them, the few entries that may be their maps' pictures, to be
    // read only when one is asked for.
    Zip->ReadZipEndingIn(strings::SExtensionArena, static_cast<std::size_t>(kAttemptBudget),
                         {kSidePlaces, kPictureCandidates});
    const int n = Zip->Count();
    Spent spent;
    arenasTxt_ = FindArenasTxt();
    if (arenasTxt_) ReadArena(*arenasTxt_, spent);
    // The table has no room beyond its last slot; later descriptions are not
    // even extracted.
    for (int i = 0; i < n && Count < kSlots; ++i) {
        const zip::ZipReader::Entry& e = Zip->EntryAt(i);
        const bool sizeFits = e.uncompressedSize > kDescriptionLimit ||
                              e.uncompressedSize <= kOutputBudget - spent.output;
        if (spent.attempts == kAttemptBudget || !sizeFits) {
            Warn(strings::SWarnBudgetSpent, {});
            return;
        }
        ReadArena(e, spent);
    }
    // Descriptions beyond what the directory kept would have been one attempt too many.
    if (Count < kSlots && !Zip->KeptAll()) Warn(strings::SWarnBudgetSpent, {});
}

const zip::ZipReader::Entry* TMapInfo::FindArenasTxt() const {
    for (const zip::ZipReader::Entry& e : Zip->SideEntries())
        if (level_shots::Normal(e.storedName) == kArenasTxt) return &e;
    return nullptr;
}

void TMapInfo::LinkLevelShots() {
    const auto& side = Zip->SideEntries();
    if (side.empty()) return;
    // Of entries of one name the first stands, as the game's own search finds it.
    for (std::size_t k = 0; k < side.size(); ++k)
        sideByName_.emplace(level_shots::Normal(side[k].storedName), static_cast<int>(k));
    for (int i = 0; i < Count; ++i) {
        const std::string& map = Maps[static_cast<std::size_t>(i)].MapName;
        if (map.empty()) continue;
        ShotLink& link = links_[static_cast<std::size_t>(i)];
        const auto shots = level_shots::LevelShotNames(map);
        for (std::size_t k = 0; k < shots.size(); ++k)
            link.levelShots[k] = SideEntryNamed(shots[k]);
        link.levelFile = SideEntryNamed(level_shots::LevelFileName(map));
        link.loadScreen = SideEntryNamed(level_shots::LoadScreenName("loadscreen_" + map));
    }
}

int TMapInfo::SideEntryNamed(std::string_view name) const {
    const auto found = sideByName_.find(name);
    return found == sideByName_.end() ? -1 : found->second;
}

bool TMapInfo::Judging::Afford(std::uint64_t size) {
    if (!budget.spent && budget.reads < TPictureBudget::kReads &&
        budget.bytes <= TPictureBudget::kBytes && size <= TPictureBudget::kBytes - budget.bytes)
        return true;
    budget.spent = true;
    check.NotChecked = true;
    return false;
}

void TMapInfo::Judging::Charge(const zip::ZipReader::Outcome& outcome) {
    ++budget.reads;
    budget.bytes += outcome.written;
}

std::optional<TLevelShot> TMapInfo::ReadPicture(zip::ZipReader& reader,
                                                const zip::ZipReader::Entry& e,
                                                Judging* judging) const {
    const auto format = level_shots::FormatOf(e.storedName);
    if (!format) return std::nullopt;
    const auto Fault = [&](TPictureFault fault) {
        if (judging) judging->check.Problems.push_back({e.storedName, fault});
    };
    if (e.uncompressedSize > kPictureLimit) {
        Fault(TPictureFault::TooLarge);
        return std::nullopt;
    }
    if (judging && !judging->Afford(e.uncompressedSize)) return std::nullopt;
    // Its whole size at once, the inflater writing straight into it.
    TLevelShot shot{e.storedName, *format,
                    zip::BufferSink(static_cast<std::size_t>(e.uncompressedSize))};
    zip::ZipReader::Outcome outcome{};
    try {
        outcome = reader.Extract(e, shot.Bytes, kPictureLimit);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        // The search ends here, as it does for a page that reads the map.
        Fault(TPictureFault::Damaged);
        throw;
    }
    if (judging) judging->Charge(outcome);
    if (outcome.result != zip::ZipReader::Extraction::Extracted) {
        Fault(TPictureFault::Damaged);
        return std::nullopt;
    }
    return shot;
}

std::optional<TLevelShot> TMapInfo::ReadBriefingImage(zip::ZipReader& reader,
                                                      const zip::ZipReader::Entry& levelFile,
                                                      Judging* judging) const {
    if (judging && !judging->Afford(levelFile.uncompressedSize)) return std::nullopt;
    std::string text;
    zip::StringSink sink(text);
    const auto outcome = reader.Extract(levelFile, sink, kLevelFileLimit);
    if (judging) judging->Charge(outcome);
    if (outcome.result != zip::ZipReader::Extraction::Extracted) return std::nullopt;
    const auto material = level_shots::BriefingMaterial(text);
    if (!material) return std::nullopt;
    const std::string wanted = level_shots::LoadScreenName(*material);
    if (const int k = SideEntryNamed(wanted); k >= 0)
        return ReadPicture(reader, Zip->SideEntries()[static_cast<std::size_t>(k)], judging);
    // An image not named as load screens usually are is searched for on its
    // own, rather than every texture of the archive being kept for it: by
    // the reader of this one read, whose directory is its own.
    const std::string file = wanted.substr(wanted.rfind('/') + 1);
    reader.ReadZip([&file](std::string_view name) { return level_shots::Normal(name) == file; },
                   16);
    for (int k = 0; k < reader.Count(); ++k)
        if (level_shots::Normal(reader.EntryAt(k).storedName) == wanted)
            return ReadPicture(reader, reader.EntryAt(k), judging);
    return std::nullopt;
}

std::vector<std::string> TMapInfo::PictureEntries() const {
    std::vector<std::string> names;
    // The place kept for arenas.txt holds no picture.
    const auto& lists = kSidePlaces.back();
    for (const zip::ZipReader::Entry& e : Zip->SideEntries()) {
        const std::string name = level_shots::Normal(e.storedName);
        if (!name.starts_with(lists.prefix) || !name.ends_with(lists.suffix))
            names.push_back(e.storedName);
    }
    return names;
}

std::optional<TLevelShot> TMapInfo::ReadPictureNamed(std::string_view name) const {
    const int k = SideEntryNamed(name);
    if (k < 0) return std::nullopt;
    zip::ZipReader reader = Zip->Sibling();
    try {
        return ReadPicture(reader, Zip->SideEntries()[static_cast<std::size_t>(k)], nullptr);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<TLevelShot> TMapInfo::ReadLevelShot(int i) const {
    zip::ZipReader::Stats spent;
    return ReadLevelShot(i, spent);
}

std::optional<TLevelShot> TMapInfo::ReadLevelShot(int i, zip::ZipReader::Stats& spent) const {
    zip::ZipReader reader = Zip->Sibling();
    std::optional<TLevelShot> shot;
    try {
        shot = FindLevelShot(reader, i, nullptr);
    } catch (...) {
    }
    spent.decoded += reader.Spent().decoded;
    return shot;
}

TLevelShotCheck TMapInfo::CheckLevelShot(int i, TPictureBudget& budget) const {
    TLevelShotCheck check;
    Judging judging{budget, check};
    try {
        zip::ZipReader reader = Zip->Sibling();
        std::optional<TLevelShot> shot = FindLevelShot(reader, i, &judging);
        if (!shot) return check;
        // What a page would show nothing of is damaged for every reader.
        if (const auto size = picture::ReadSize(shot->Format, shot->View())) {
            check.Size = *size;
            check.Shot = std::move(shot);
        } else {
            check.Problems.push_back({shot->Entry, TPictureFault::Damaged});
        }
    } catch (...) {
    }
    return check;
}

std::optional<TLevelShot> TMapInfo::FindLevelShot(zip::ZipReader& reader, int i,
                                                  Judging* judging) const {
    if (i < 0 || i >= Count) return std::nullopt;
    const ShotLink& link = links_[static_cast<std::size_t>(i)];
    const auto& side = Zip->SideEntries();
    const auto Shot = [&](int k) -> std::optional<TLevelShot> {
        if (k < 0) return std::nullopt;
        return ReadPicture(reader, side[static_cast<std::size_t>(k)], judging);
    };
    const auto LevelShot = [&]() -> std::optional<TLevelShot> {
        for (const int k : link.levelShots)
            if (auto shot = Shot(k)) return shot;
        return std::nullopt;
    };
    const auto LoadScreen = [&]() -> std::optional<TLevelShot> {
        if (link.levelFile >= 0)
            if (auto shot = ReadBriefingImage(
                    reader, side[static_cast<std::size_t>(link.levelFile)], judging))
                return shot;
        return Shot(link.loadScreen);
    };
    // Each game's own kind of picture first; the other where a map maker used it.
    if (IsCod2) {
        if (auto shot = LoadScreen()) return shot;
        return LevelShot();
    }
    if (auto shot = LevelShot()) return shot;
    return LoadScreen();
}

void TMapInfo::ReadArena(const zip::ZipReader::Entry& e, Spent& spent) {
    ++spent.attempts;
    ArenaParser parser(static_cast<std::size_t>(kSlots - Count));
    const auto outcome = Zip->Extract(e, parser, kDescriptionLimit);
    spent.output += outcome.written;
    switch (outcome.result) {
        case zip::ZipReader::Extraction::Extracted: {
            // Only a description whose bytes passed their CRC-32 gives its records.
            auto records = parser.Finish();
            auto types = parser.TakeTypes();
            for (std::size_t k = 0; k < records.size(); ++k) {
                const auto slot = static_cast<std::size_t>(Count++);
                descriptions_[slot] = &e;
                Maps[slot] = std::move(records[k]);
                Types[slot] = std::move(types[k]);
            }
            break;
        }
        case zip::ZipReader::Extraction::NotExtracted: unread_.push_back(e); break;
        case zip::ZipReader::Extraction::TooLarge:
            Warn(strings::SWarnDescriptionTooLarge, e.storedName);
            break;
    }
}

}  // namespace zmi
