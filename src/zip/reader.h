// Reads an archive's central directory and extracts single entries into
// memory. Opens the archive only for the length of each operation, or of a
// few together (ZipReader::KeepOpen).
#pragma once

#include "zip/source.h"
#include "zip/stream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zmi::zip {

// Shown to the user while the reader goes on (the DLL as a message box, the
// tool on standard error).
struct Message {
    std::string_view text;
    std::string_view caption;
    // The entry's name as stored in the archive; empty for the archive as a whole.
    std::string_view entry;
};
using MessageHandler = std::function<void(const Message&)>;

// The caption of the reader's messages.
inline constexpr std::string_view kZipErrorCaption = "Zip Error";

// Decides from an entry's file name whether the directory keeps it.
using NameFilter = std::function<bool(std::string_view fileName)>;

class ZipReader {
public:
    // Step 1: the archive's path; nothing is opened yet.
    void SetZipName(std::string path);
    // Reads from elsewhere than the named file (memory for tests and the fuzzer).
    void SetOpener(SourceOpener opener);
    void SetMessageHandler(MessageHandler handler);
    // A reader of the same archive, through the same opener, with nothing
    // read yet and nowhere to show messages: for a separate search that must
    // leave this reader's entries as they are.
    ZipReader Sibling() const;

    // While one lives, the reader's operations share one opening of the
    // archive instead of opening it each: the first of them opens it, and it
    // is closed when the keep ends. The reader must outlive it.
    class KeepOpen {
    public:
        explicit KeepOpen(ZipReader& reader) : reader_(reader) { reader_.keepOpen_ = true; }
        ~KeepOpen() {
            reader_.keepOpen_ = false;
            reader_.held_.reset();
        }
        KeepOpen(const KeepOpen&) = delete;
        KeepOpen& operator=(const KeepOpen&) = delete;

    private:
        ZipReader& reader_;
    };

    // Step 2: opens the archive, reads its whole central directory and closes
    // it. Without a filter every entry is kept; with one, only the entries
    // whose file name it accepts, and of those only the `most` that come first
    // in local header order, so memory grows with what the caller will read
    // rather than with the size of the archive. Directory records that point
    // at one local header are one entry, the first of them. A file with no
    // end record gives an empty directory without error.
    void ReadZip(NameFilter keep = {}, std::size_t most = SIZE_MAX);
    // The same, the filter judging each entry by its whole stored name, so
    // that a caller keeps only the files of the folders it asks about.
    void ReadZipByStoredName(const NameFilter& keep, std::size_t most = SIZE_MAX);
    // The same for the entries whose stored name ends in `suffix` (lower case;
    // ASCII letters of the name compared without regard to case), judged from
    // the raw record before anything else of it is decoded. For a suffix that
    // starts with its only "." and holds no slash, backslash or colon, that is
    // exactly the entries whose file name has that extension.
    void ReadZipEndingIn(std::string_view suffix, std::size_t most = SIZE_MAX);

    // Entries kept beside those of ReadZipEndingIn, apart from them, as its
    // side entries: the few that a caller may want later (a map's pictures
    // beside its description). An entry is kept when its stored name is a
    // file name right after one of the places' prefixes (no slash or
    // backslash follows it) and ends in that place's suffix (a "." and three
    // bytes, no two places alike), ASCII letters compared without regard to
    // case and "\" taken as "/"; the first `most` in directory order are kept. With an AlsoKeep the
    // suffix has at least four bytes, and its last four are none of the
    // places' suffixes; there are at most kMostPlaces places. Anything else
    // is refused with std::invalid_argument.
    struct AlsoKeep {
        static constexpr std::size_t kMostPlaces = 64;
        struct Place {
            std::string_view prefix;  // lower case, with "/"
            std::string_view suffix;  // lower case
            // The whole stored name's length where the place is for names of
            // that length only (one file the caller wants), judged before the
            // rest of the name; 0 for any.
            std::size_t length = 0;
        };
        std::span<const Place> places;
        std::size_t most = 0;
    };
    void ReadZipEndingIn(std::string_view suffix, std::size_t most, const AlsoKeep& also);

    // False when ReadZip left out entries that its filter accepted, for want of room.
    bool KeptAll() const { return keptAll_; }
    // Whether ReadZip found an end record: without one the file is no ZIP
    // archive at all, which the empty directory alone does not tell.
    bool FoundEnd() const { return foundEnd_; }
    // Whether ReadZip works out the game engine's checksum of the archive
    // (PureChecksum) as it walks, from every record, kept or not: a few
    // nanoseconds a record, which only a caller that shows it pays.
    void SetChecksumWanted(bool wanted) { summing_ = wanted; }
    // That checksum; nothing where it was not wanted or ReadZip found no
    // directory to walk.
    std::optional<std::int32_t> Checksum() const { return checksum_; }

    // Step 3: entries in ascending order of their local header's position.
    int Count() const { return static_cast<int>(entries_.size()); }
    // The stored name with slashes as backslashes, after its last backslash or colon.
    const std::string& Filename(int i) const;

    // Step 4: decompresses entry i into `stream` (which then holds at most the
    // recorded uncompressed size) and checks its CRC-32. 1 when it matches,
    // 0 otherwise, and 0 for an encrypted entry, which is not decoded.
    int UnZipToStream(int i, std::string& stream);

    enum class Extraction { Extracted, NotExtracted, TooLarge };
    struct Outcome {
        Extraction result;
        std::uint64_t written;  // bytes handed to the sink
    };
    // The same, handing the bytes to `sink` as they are decoded, so that the
    // entry is never held whole, with the CRC-32 judged at the end; and with
    // a cap on what one entry may cost: an entry that records more than
    // `limit` bytes is not decoded at all (TooLarge).
    Outcome Extract(int i, ByteSink& sink, std::uint64_t limit);

    // What the reader has spent so far: how many entries it began to decode.
    struct Stats {
        int decoded = 0;
    };
    const Stats& Spent() const { return stats_; }

    // What the directory records of an entry that the reader kept.
    struct Entry {
        std::string storedName;  // for messages
        std::string fileName;
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint32_t crc32 = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t uncompressedSize = 0;
        std::uint64_t localHeaderOffset = 0;
        std::uint32_t disk = 0;
    };

    const Entry& EntryAt(int i) const;

    // What an entry's local header records, read now: other readers (the
    // game's) go by it, this one by the directory alone. Nothing where no
    // local header is at the entry's offset.
    struct LocalHeader {
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::string storedName;
    };
    std::optional<LocalHeader> ReadLocalHeader(const Entry& e);

    // The side entries, those that the AlsoKeep took, in directory order.
    const std::vector<Entry>& SideEntries() const { return side_; }
    // Extract for any entry of this archive's directory, a side entry among them.
    Outcome Extract(const Entry& e, ByteSink& sink, std::uint64_t limit);

private:
    // Where the walk keeps a record: nowhere, among the entries, or among the side entries.
    enum class Kept { No, AsEntry, AsSideEntry };
    // `mayKeep` judges every record's name and must be quick, refusing only
    // names that `classify` refuses; `classify` judges only the names it lets
    // through, and has the last word.
    template <typename MayKeep, typename Classify>
    void Walk(MayKeep mayKeep, Classify classify, std::size_t most, std::size_t sideMost);
    // The archive: the one kept open, or opened into `opened` for one operation.
    ByteSource& Open(std::unique_ptr<ByteSource>& opened);

    std::string zipName_;
    SourceOpener opener_;
    MessageHandler onMessage_;
    bool keepOpen_ = false;
    // The archive as the first operation under a KeepOpen opened it.
    std::unique_ptr<ByteSource> held_;
    std::vector<Entry> entries_;
    std::vector<Entry> side_;
    bool keptAll_ = true;
    bool foundEnd_ = false;
    bool summing_ = false;
    std::optional<std::int32_t> checksum_;
    Stats stats_;
};

}  // namespace zmi::zip
