// The maps of one archive: built completely by the constructor from the
// archive's path, read-only afterwards.
#pragma once

#include "picture/picture.h"
#include "zip/reader.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zmi {

// One map. Texts are the archive's 8-bit bytes, never decoded.
struct TMapInfoRecord {
    std::string LongName;  // display name, colour codes removed
    std::string MapName;   // in-game name, lower case
    bool DM = false;
    bool TDM = false;
    bool CTF = false;
    bool SD = false;
    bool HQ = false;
    bool BEL = false;
    bool RE = false;

    bool operator==(const TMapInfoRecord&) const = default;
};

// A map's picture as its archive stores it.
struct TLevelShot {
    std::string Entry;  // the entry's name as stored
    picture::Format Format = picture::Format::Jpeg;
    zip::BufferSink Bytes{0};  // whole, its CRC-32 checked
    // The bytes as the picture decoders take them.
    std::span<const std::uint8_t> View() const { return Bytes.View(); }
    std::string_view Text() const { return Bytes.Text(); }
};

// Why a map's picture is not shown: it records more than the table's
// kPictureLimit, or it cannot be read whole and intact, or its header is
// unsound (picture::ReadSize).
enum class TPictureFault { TooLarge, Damaged };

struct TPictureProblem {
    std::string Entry;  // the entry's name as stored
    TPictureFault Fault = TPictureFault::Damaged;
    bool operator==(const TPictureProblem&) const = default;
};

// What the pictures of one table may cost together where a caller judges
// them all (a listing, a thumbnail), as its descriptions share theirs: a read
// for each of the 65 maps' level file and one for its picture, and bytes for
// 65 pictures of up to a megabyte (a 512 x 512 TGA, a 1024 x 1024 DXT load screen
// with its smaller levels) or 20 of the largest level shots the games use
// (1024 x 768 at 32 bits), yet only four pictures near the 16 MiB limit.
// Once spent it stays spent: every later map's picture is not checked.
struct TPictureBudget {
    static constexpr int kReads = 130;
    static constexpr std::uint64_t kBytes = std::uint64_t{64} << 20;
    int reads = 0;
    std::uint64_t bytes = 0;
    bool spent = false;
};

// A map's picture as the listings judge it.
struct TLevelShotCheck {
    // The picture a page shows of the map, read whole and intact, its header sound.
    std::optional<TLevelShot> Shot;
    picture::Size Size;
    // Each picture passed over or refused on the way, in the order met.
    std::vector<TPictureProblem> Problems;
    // The budget was spent before the search was done.
    bool NotChecked = false;
};

// How the table reaches its archive, for callers that need more than a plain
// path (tests and the fuzzer feed memory; the tool and the page show messages).
struct TMapInfoOptions {
    zip::SourceOpener opener;
    zip::MessageHandler onMessage;
    // The archive's kind (Call of Duty 2's or not) where the caller knows it
    // better than the path does (the shell, from a stream's own name); unset,
    // the path's extension tells it: ".pk3" is Call of Duty's.
    std::optional<bool> isCod2;
    // Whether the table works out the archive's checksum (Checksum).
    bool checksum = false;
};

class TMapInfo {
public:
    static constexpr int kSlots = 65;
    // What one table build may cost, whatever the archive holds: no real map
    // description comes near these, and a hostile archive stops at them.
    static constexpr std::uint64_t kDescriptionLimit = std::uint64_t{16} << 20;
    // The Quake III family's list of its stock maps, as the game names it: a
    // description read before the .arena entries.
    static constexpr std::string_view kArenasTxt = "scripts/arenas.txt";
    static constexpr std::uint64_t kOutputBudget = std::uint64_t{64} << 20;
    static constexpr int kAttemptBudget = 130;

    // Reads the whole archive, or fails with the reader's exception; the
    // archive is closed again before the constructor returns.
    explicit TMapInfo(std::string path, TMapInfoOptions options = {});
    virtual ~TMapInfo();
    TMapInfo(const TMapInfo&) = delete;
    TMapInfo& operator=(const TMapInfo&) = delete;

    // Read-only once constructed: slots 0 to Count - 1 are filled, in the
    // order of the entries' data in the archive; the rest are unset.
    int Count = 0;
    bool IsCod2 = false;
    std::array<TMapInfoRecord, kSlots> Maps{};
    // The words of map i's game-type value ("gametype", or the Quake III
    // family's "type") as written, the seven codes' and any others alike.
    std::array<std::vector<std::string>, kSlots> Types{};
    // The stored name of the map description that map i came from, for a
    // caller that checks which descriptions several archives share (the game
    // keeps only one of them).
    const std::string& DescriptionEntry(int i) const {
        return descriptions_[static_cast<std::size_t>(i)]->storedName;
    }

    // Every map description the directory holds (as many as the table may
    // try), arenas.txt first where there is one, the ones that name no map
    // too: in the game, each hides its namesakes in archives loaded before.
    int DescriptionCount() const { return Zip->Count() + (arenasTxt_ ? 1 : 0); }
    const std::string& DescriptionName(int k) const {
        if (!arenasTxt_) return Zip->EntryAt(k).storedName;
        return k == 0 ? arenasTxt_->storedName : Zip->EntryAt(k - 1).storedName;
    }
    // The stored names of the entries kept as maps' pictures or level files.
    std::vector<std::string> PictureEntries() const;
    // The picture entry of that name (as level_shots::Normal gives it), read
    // as ReadLevelShot reads one: where another archive's map is shown with
    // this archive's copy of its picture.
    std::optional<TLevelShot> ReadPictureNamed(std::string_view name) const;

    // Map i's picture, read from the archive now (it is opened again for
    // this): nothing when the map has none, or when no picture of it can be
    // read whole and intact. Never throws and shows nothing, so that a bad
    // picture only leaves the map without one. It reads through a reader of
    // its own, so the table, ReaderSpent among it, stays as the build left
    // it; what that reader spent is added to `spent`.
    std::optional<TLevelShot> ReadLevelShot(int i) const;
    std::optional<TLevelShot> ReadLevelShot(int i, zip::ZipReader::Stats& spent) const;
    // The same search for a caller that judges every map's picture, their
    // reads charged to one budget: each picture passed over is told with its
    // fault, and the one found is judged by its header as well. Never throws,
    // as ReadLevelShot does not.
    TLevelShotCheck CheckLevelShot(int i, TPictureBudget& budget) const;
    // No level shot comes near this (a load screen of 1024 x 1024 takes
    // half a megabyte; 2048 x 2048 at 32 bits without its smaller levels
    // fits): what records more is not extracted.
    static constexpr std::uint64_t kPictureLimit = std::uint64_t{16} << 20;
    static constexpr std::uint64_t kLevelFileLimit = std::uint64_t{1} << 20;
    // The pictures and level files the directory walk keeps at most, so that
    // an archive of nothing else costs no more than a few hundred kilobytes.
    static constexpr std::size_t kPictureCandidates = 1024;

    // Whether the file is a ZIP archive at all (it has an end record); one
    // that is not lists no maps, as an empty archive does.
    bool IsZipArchive() const { return Zip->FoundEnd(); }
    // The game engine's checksum of the archive, as a pure server compares
    // it (zip::PureChecksum), where the options asked for it; nothing for a
    // file that is no ZIP archive.
    std::optional<std::int32_t> Checksum() const { return Zip->Checksum(); }
    // The map descriptions that could not be read (encrypted, of a method the
    // reader lacks, or bytes that fail their CRC-32), in the order they were
    // tried: the table is listed without them, and a caller may say so.
    const std::vector<zip::ZipReader::Entry>& UnreadDescriptions() const { return unread_; }

    // What the archive reader spent while the table was built.
    const zip::ZipReader::Stats& ReaderSpent() const { return Zip->Spent(); }
    // How many entries the build kept as a map's picture or level file may
    // be (at most kPictureCandidates).
    std::size_t PictureCandidates() const { return Zip->SideEntries().size(); }

private:
    // What the build has spent of its budget so far.
    struct Spent {
        int attempts = 0;
        std::uint64_t output = 0;
    };

    // Where each map's pictures may be, as indexes into the reader's side
    // entries (-1 where there is none), found once the table is built.
    struct ShotLink {
        std::array<int, 3> levelShots{-1, -1, -1};  // jpg, tga, dds
        int levelFile = -1;
        int loadScreen = -1;  // images/loadscreen_M.iwi
    };

    // Where a search judges what it reads: nothing without one.
    struct Judging {
        TPictureBudget& budget;
        TLevelShotCheck& check;
        // Whether a read of this many bytes is within the budget; when it is
        // not, the budget is spent and the search not done.
        bool Afford(std::uint64_t size);
        void Charge(const zip::ZipReader::Outcome& outcome);
    };

    void ScanArchive();
    void LinkLevelShots();
    // The first of the reader's side entries of that name (as level_shots::Normal
    // gives it), or -1.
    int SideEntryNamed(std::string_view name) const;
    std::optional<TLevelShot> FindLevelShot(zip::ZipReader& reader, int i, Judging* judging) const;
    std::optional<TLevelShot> ReadPicture(zip::ZipReader& reader, const zip::ZipReader::Entry& e,
                                          Judging* judging) const;
    std::optional<TLevelShot> ReadBriefingImage(zip::ZipReader& reader,
                                                const zip::ZipReader::Entry& levelFile,
                                                Judging* judging) const;
    void ReadArena(const zip::ZipReader::Entry& e, Spent& spent);
    const zip::ZipReader::Entry* FindArenasTxt() const;
    void Deliver(const zip::Message& m);
    void Warn(std::string_view text, std::string_view entry);

    std::unique_ptr<zip::ZipReader> Zip;
    std::string FileName;
    std::array<ShotLink, kSlots> links_{};
    std::map<std::string, int, std::less<>> sideByName_;
    // For each map, the reader's entry it was read from.
    std::array<const zip::ZipReader::Entry*, kSlots> descriptions_{};
    // The Quake III family's list of its stock maps, read before the
    // ".arena" entries as the game reads it; none in Call of Duty archives.
    const zip::ZipReader::Entry* arenasTxt_ = nullptr;
    std::vector<zip::ZipReader::Entry> unread_;
    // Only while the table is built.
    zip::MessageHandler onMessage_;
    std::set<std::string> shown_;
};

// The count text: the format's %d takes the count, its %s the plural ending
// ("s" for any count but 1), "%%" stands for a percent sign.
std::string CountText(std::string_view format, int count);

// Drops each caret with the character after it.
std::string StripColourCodes(std::string_view text);

// The text from the last "." of a name, provided no backslash or colon follows it.
std::string_view Extension(std::string_view name);

// The kind follows from the name alone: only ".pk3", in any letter case, is not
// a Call of Duty 2 archive.
bool IsCod2Name(std::string_view name);

// Whether the name is a map archive's: .pk3 or .iwd in any letter case.
bool IsArchiveName(std::string_view name);

}  // namespace zmi
