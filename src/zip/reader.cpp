#include "zip/reader.h"

#include "text/ascii.h"
#include "zip/crc32.h"
#include "zip/errors.h"
#include "zip/format.h"
#include "zip/inflate.h"
#include "zip/legacy/legacy.h"
#include "zip/md4.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace zmi::zip {
namespace {

using format::Cursor;
using text::LowerAscii;

constexpr std::uint32_t kMax32 = 0xFFFFFFFF;
constexpr std::uint16_t kMax16 = 0xFFFF;
// Sizes from 2 GiB up do not fit the 32-bit signed length of an in-memory stream.
constexpr std::uint64_t kStreamLimit = std::uint64_t{1} << 31;

constexpr std::string_view kUnknownMethodText = "Unknown Compression Method";

// Reads the central directory front to back and hands out records in place
// rather than copying each one: from a read-only view of the file where the
// source gives one, otherwise through a fixed buffer, so that memory does not
// grow with the directory's size either way.
class SequentialReader {
public:
    SequentialReader(ByteSource& source, std::uint64_t start)
        : source_(source), pos_(start), view_(source.View(start)) {
        if (view_.empty()) {
            // Not cleared first: every byte of it is read into before it is looked at.
            buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
        } else {
            end_ = view_.size();
            pos_ = source.size();
        }
    }

    // The next n bytes (n at most kMostTaken), valid until the next call; empty
    // where the file ends before them.
    std::span<const std::uint8_t> Take(std::size_t n) {
        const auto bytes = Peek(n);
        begin_ += bytes.size();
        return bytes;
    }
    // The same without taking them.
    std::span<const std::uint8_t> Peek(std::size_t n) {
        if (end_ - begin_ < n && !Fill(n)) return {};
        return {data() + begin_, n};
    }
    // What is in hand without reading more, and a step over part of it.
    std::span<const std::uint8_t> InHand() const { return {data() + begin_, end_ - begin_}; }
    void Pass(std::size_t n) { begin_ += n; }
    bool Skip(std::size_t n) {
        const std::size_t buffered = std::min(n, end_ - begin_);
        begin_ += buffered;
        n -= buffered;
        if (n == 0) return true;
        if (n > source_.size() - std::min(pos_, source_.size())) return false;
        pos_ += n;
        return true;
    }

    // A record with the longest name and extra field (65,535 bytes each).
    static constexpr std::size_t kMostTaken = format::kCentralHeaderSize + 2 * 65535;

private:
    // Room for the most taken at once after what is left over.
    static constexpr std::size_t kBufferSize = 2 * kMostTaken;

    const std::uint8_t* data() const { return view_.empty() ? buffer_.get() : view_.data(); }

    bool Fill(std::size_t n) {
        if (!view_.empty()) return false;  // the view reaches the end of the file
        std::copy(buffer_.get() + begin_, buffer_.get() + end_, buffer_.get());
        end_ -= begin_;
        begin_ = 0;
        while (end_ < n) {
            const std::size_t got =
                source_.readAt(pos_, std::span(buffer_.get() + end_, kBufferSize - end_));
            if (got == 0) return false;
            pos_ += got;
            end_ += got;
        }
        return true;
    }

    ByteSource& source_;
    std::uint64_t pos_;
    const std::span<const std::uint8_t> view_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// The compressed data of one entry; the file must hold all of it.
class EntryInput final : public InputStream {
public:
    EntryInput(ByteSource& source, std::uint64_t start, std::uint64_t length)
        : source_(source), pos_(start), left_(length) {}

    std::size_t read(std::span<std::uint8_t> buf) override {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), left_));
        if (want == 0) return 0;
        const std::size_t got = source_.readAt(pos_, buf.first(want));
        if (got < want) throw EFatalUnzipError();
        pos_ += got;
        left_ -= got;
        return got;
    }

private:
    ByteSource& source_;
    std::uint64_t pos_;
    std::uint64_t left_;
};

struct EndRecord {
    std::uint32_t thisDisk = 0;
    std::uint32_t directoryDisk = 0;
    std::uint64_t entries = 0;
    std::uint64_t directorySize = 0;
    std::uint64_t directoryOffset = 0;
};

std::vector<std::uint8_t> ReadUpTo(ByteSource& source, std::uint64_t offset, std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    bytes.resize(source.readAt(offset, bytes));
    return bytes;
}

// The Zip64 end record that the locator just before the end record points at.
void ReadZip64End(ByteSource& source, std::uint64_t endAt, EndRecord& end) {
    if (endAt < format::kZip64LocatorSize) return;
    const auto locatorBytes =
        ReadUpTo(source, endAt - format::kZip64LocatorSize, format::kZip64LocatorSize);
    Cursor locator(locatorBytes);
    if (locator.u32() != format::kZip64LocatorSignature) return;
    locator.u32();  // disk with the Zip64 end record
    const std::uint64_t recordAt = locator.u64();
    if (!locator.ok()) return;

    const auto recordBytes = ReadUpTo(source, recordAt, format::kZip64EndSize);
    Cursor record(recordBytes);
    if (record.u32() != format::kZip64EndSignature) throw EBadZipFile();
    record.u64();  // size of the rest of the record
    record.u16();  // version made by
    record.u16();  // version needed
    end.thisDisk = record.u32();
    end.directoryDisk = record.u32();
    record.u64();  // entries on this disk
    end.entries = record.u64();
    end.directorySize = record.u64();
    end.directoryOffset = record.u64();
    if (!record.ok()) throw EBadZipFile();
}

// Finds the end record in the last 65,557 bytes; nothing when there is none.
std::optional<EndRecord> FindEnd(ByteSource& source) {
    const std::uint64_t size = source.size();
    if (size < format::kEndSize) return std::nullopt;
    const std::uint64_t windowStart =
        size - std::min<std::uint64_t>(size, format::kEndSearchWindow);
    const auto window = ReadUpTo(source, windowStart, static_cast<std::size_t>(size - windowStart));
    // A file that yields less than its size said (cut while we read it, or a
    // special file) ends where its bytes end.
    if (window.size() < format::kEndSize) return std::nullopt;

    for (std::size_t at = window.size() - format::kEndSize + 1; at-- > 0;) {
        Cursor c(std::span<const std::uint8_t>(window).subspan(at));
        if (c.u32() != format::kEndSignature) continue;
        EndRecord end;
        end.thisDisk = c.u16();
        end.directoryDisk = c.u16();
        c.u16();  // entries on this disk
        end.entries = c.u16();
        end.directorySize = c.u32();
        end.directoryOffset = c.u32();
        const std::uint16_t commentLength = c.u16();
        // A signature inside a comment is no end record if its own comment cannot fit.
        if (commentLength > c.remaining()) continue;
        if (end.entries == kMax16 || end.directorySize == kMax32 || end.directoryOffset == kMax32 ||
            end.thisDisk == kMax16 || end.directoryDisk == kMax16)
            ReadZip64End(source, windowStart + at, end);
        return end;
    }
    return std::nullopt;
}

// The name as the reader's users see it: after the last slash, backslash or colon.
std::string_view ShortName(std::span<const std::uint8_t> stored) {
    // A plain loop: find_last_of with a set of three costs a memchr per byte,
    // and this runs for every entry of archives with a hundred thousand.
    std::size_t start = stored.size();
    while (start > 0 && stored[start - 1] != '/' && stored[start - 1] != '\\' &&
           stored[start - 1] != ':')
        --start;
    return {reinterpret_cast<const char*>(stored.data()) + start, stored.size() - start};
}

// Zip64 values replace only the 32-bit (or 16-bit) fields that say they are too small.
void ApplyZip64Extra(std::span<const std::uint8_t> extra, ZipReader::Entry& e, bool uncompressedMax,
                     bool compressedMax, bool offsetMax, bool diskMax) {
    Cursor c(extra);
    while (c.remaining() >= 4) {
        const std::uint16_t tag = c.u16();
        const std::uint16_t length = c.u16();
        Cursor field(c.bytes(length));
        if (!c.ok()) return;
        if (tag != format::kZip64ExtraTag) continue;
        if (uncompressedMax) e.uncompressedSize = field.u64();
        if (compressedMax) e.compressedSize = field.u64();
        if (offsetMax) e.localHeaderOffset = field.u64();
        if (diskMax) e.disk = field.u32();
        if (!field.ok()) throw EBadZipFile();
        return;
    }
}

// What a central record (with its name and extra field in hand) counts
// towards the checksum: its CRC-32 when its uncompressed size, the Zip64
// one where the 32-bit field defers to it, is above 0. A Zip64 field too
// short to hold the size leaves the 32-bit field's word: the checksum walk
// does not judge the record's other fields.
void AddToChecksum(PureChecksum& sum, const std::uint8_t* record) {
    const std::uint32_t size = format::Le32(record + 24);
    if (size == 0) return;
    if (size == kMax32) {
        Cursor c(std::span(record + format::kCentralHeaderSize + format::Le16(record + 28),
                           format::Le16(record + 30)));
        while (c.remaining() >= 4) {
            const std::uint16_t tag = c.u16();
            Cursor field(c.bytes(c.u16()));
            if (!c.ok() || tag != format::kZip64ExtraTag) continue;
            const std::uint64_t wide = field.u64();
            if (field.ok() && wide == 0) return;
            break;
        }
    }
    sum.AddLittleEndian(record + 16);
}

// A central record's whole length from its fixed fields: itself, its name,
// its extra field and its comment.
std::size_t RecordLength(const std::uint8_t* record) {
    return format::kCentralHeaderSize + std::size_t{format::Le16(record + 28)} +
           format::Le16(record + 30) + format::Le16(record + 32);
}

}  // namespace

void ZipReader::SetZipName(std::string path) {
    zipName_ = std::move(path);
}
void ZipReader::SetOpener(SourceOpener opener) {
    opener_ = std::move(opener);
}
void ZipReader::SetMessageHandler(MessageHandler handler) {
    onMessage_ = std::move(handler);
}

ZipReader ZipReader::Sibling() const {
    ZipReader sibling;
    sibling.zipName_ = zipName_;
    sibling.opener_ = opener_;
    return sibling;
}

ByteSource& ZipReader::Open(std::unique_ptr<ByteSource>& opened) {
    if (held_) return *held_;
    opened = opener_ ? opener_() : OpenFileSource(zipName_);
    if (keepOpen_) held_ = std::move(opened);
    return held_ ? *held_ : *opened;
}

const std::string& ZipReader::Filename(int i) const {
    return EntryAt(i).fileName;
}

const ZipReader::Entry& ZipReader::EntryAt(int i) const {
    return entries_.at(static_cast<std::size_t>(i));
}

void ZipReader::ReadZip(NameFilter keep, std::size_t most) {
    const auto classify = [&keep](std::span<const std::uint8_t> stored) {
        return !keep || keep(ShortName(stored)) ? Kept::AsEntry : Kept::No;
    };
    Walk([&classify](std::span<const std::uint8_t> stored) { return classify(stored) != Kept::No; },
         classify, most, 0);
}

void ZipReader::ReadZipByStoredName(const NameFilter& keep, std::size_t most) {
    const auto classify = [&keep](std::span<const std::uint8_t> stored) {
        return keep(std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()))
                   ? Kept::AsEntry
                   : Kept::No;
    };
    Walk([&classify](std::span<const std::uint8_t> stored) { return classify(stored) != Kept::No; },
         classify, most, 0);
}

namespace {

// Judges whether a stored name ends in one suffix, looking at its last eight
// bytes at once where it has them: the suffix's letters compared without
// regard to case, its other bytes exactly, the bytes before it not at all.
class SuffixTest {
public:
    explicit SuffixTest(std::string_view suffix) : suffix_(suffix), inOneWord_(suffix.size() <= 8) {
        if (!inOneWord_) return;
        for (std::size_t k = 0; k < suffix.size(); ++k) {
            const auto c = LowerAscii(static_cast<std::uint8_t>(suffix[k]));
            const unsigned shift = 8 * static_cast<unsigned>(8 - suffix.size() + k);
            want_ |= std::uint64_t{c} << shift;
            care_ |= std::uint64_t{0xFF} << shift;
            if (c >= 'a' && c <= 'z') caseBits_ |= std::uint64_t{0x20} << shift;
        }
    }

    bool OnName(std::span<const std::uint8_t> stored) const {
        if (stored.size() < suffix_.size()) return false;
        if (inOneWord_ && stored.size() >= 8) return OnTail(LastEight(stored));
        const auto* tail = stored.data() + (stored.size() - suffix_.size());
        for (std::size_t k = 0; k < suffix_.size(); ++k)
            if (LowerAscii(tail[k]) != static_cast<std::uint8_t>(suffix_[k])) return false;
        return true;
    }

private:
    // `tail` is the name's last eight bytes, for names that have them.
    bool OnTail(std::uint64_t tail) const { return ((tail | caseBits_) & care_) == want_; }
    static std::uint64_t LastEight(std::span<const std::uint8_t> stored) {
        return format::Le64(stored.data() + stored.size() - 8);
    }

    std::string_view suffix_;
    bool inOneWord_;
    std::uint64_t want_ = 0, caseBits_ = 0, care_ = 0;
};

}  // namespace

void ZipReader::ReadZipEndingIn(std::string_view suffix, std::size_t most) {
    const SuffixTest test(suffix);
    Walk([&test](std::span<const std::uint8_t> stored) { return test.OnName(stored); },
         [&test](std::span<const std::uint8_t> stored) {
             return test.OnName(stored) ? Kept::AsEntry : Kept::No;
         },
         most, 0);
}

namespace {

// Bit 5 of each byte: ASCII letters become lower case and '.' stays as it is.
constexpr std::uint32_t kFold = 0x20202020;
// The slot of the suffix itself, beside the numbers of the AlsoKeep's places.
constexpr std::uint8_t kMain = 255;

}  // namespace

void ZipReader::ReadZipEndingIn(std::string_view suffix, std::size_t most, const AlsoKeep& also) {
    if (suffix.size() < 4 || also.places.size() > AlsoKeep::kMostPlaces)
        throw std::invalid_argument("AlsoKeep");
    for (const AlsoKeep::Place& place : also.places)
        if (place.suffix.size() != 4 || place.suffix[0] != '.' || place.prefix.empty())
            throw std::invalid_argument("AlsoKeep");
    // The suffixes' last four bytes, with bit 5 of each set (which makes
    // ASCII letters lower case and leaves '.' as it is), in a table where a
    // multiply and a shift find the slot of the one a name could end in: most
    // names are passed over after one load, one lookup and a compare or two,
    // whatever the count. A word whose place is taken goes to the next free
    // one; the table has room for about twice the most words, so a free
    // place is always there to end every search, and near. A hit is only a
    // candidate; the full checks below decide.
    struct Slot {
        std::uint32_t word = 0;  // 0 where no suffix is: every folded word has bit 5 set
        std::uint8_t place = 0;  // the AlsoKeep's place, or kMain for the suffix
        std::size_t length = 0;  // the place's, where it asks for one
    };
    constexpr unsigned kSlotBits = 7;
    constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
    static_assert(kSlots > AlsoKeep::kMostPlaces + 1 && AlsoKeep::kMostPlaces < kMain);
    const auto SlotOf = [](std::uint32_t word) -> std::size_t {
        return (word * std::uint32_t{0x9E3779B1}) >> (32 - kSlotBits);
    };
    const auto WordOf = [](std::string_view last4) {
        return format::Le32(reinterpret_cast<const std::uint8_t*>(last4.data())) | kFold;
    };
    std::array<Slot, kSlots> table{};
    const Slot* const slots = table.data();
    const auto SlotOfWord = [slots, SlotOf](std::uint32_t word) {
        std::size_t at = SlotOf(word);
        while (slots[at].word != word && slots[at].word != 0) at = (at + 1) % kSlots;
        return at;
    };
    for (std::size_t k = 0; k <= also.places.size(); ++k) {
        const std::uint32_t word =
            WordOf(k == 0 ? suffix.substr(suffix.size() - 4) : also.places[k - 1].suffix);
        Slot& slot = table[SlotOfWord(word)];
        if (slot.word == word) throw std::invalid_argument("AlsoKeep");
        slot = {word, k == 0 ? kMain : static_cast<std::uint8_t>(k - 1),
                k == 0 ? 0 : also.places[k - 1].length};
    }
    const std::span<const AlsoKeep::Place> places = also.places;
    // Reached only by the few names whose suffix is one of the places': the
    // prefix compared byte by byte, then the rest looked at for a folder.
    const auto InPlace = [places](std::span<const std::uint8_t> stored, std::size_t k) {
        const std::string_view prefix = places[k].prefix;
        if (stored.size() <= prefix.size() + 4) return false;
        const auto* tail = stored.data() + stored.size() - 4;
        for (std::size_t i = 0; i < 4; ++i)
            if (LowerAscii(tail[i]) != static_cast<std::uint8_t>(places[k].suffix[i])) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            const std::uint8_t c = stored[i] == '\\' ? '/' : LowerAscii(stored[i]);
            if (c != static_cast<std::uint8_t>(prefix[i])) return false;
        }
        for (std::size_t i = prefix.size(); i < stored.size(); ++i)
            if (stored[i] == '/' || stored[i] == '\\') return false;
        return true;
    };
    const SuffixTest test(suffix);
    // The four bytes before the name's end are always there: a name shorter
    // than that lies after the record's fixed fields, whose last bytes then
    // stand in, and the full check tells them apart.
    const auto SlotFor = [slots, SlotOfWord](std::span<const std::uint8_t> stored) {
        const Slot& slot =
            slots[SlotOfWord(format::Le32(stored.data() + stored.size() - 4) | kFold)];
        return slot.word != 0 && (slot.length == 0 || slot.length == stored.size()) ? &slot
                                                                                    : nullptr;
    };
    Walk([SlotFor](std::span<const std::uint8_t> stored) { return SlotFor(stored) != nullptr; },
         [SlotFor, test, InPlace](std::span<const std::uint8_t> stored) {
             const Slot* const slot = SlotFor(stored);
             if (!slot) return Kept::No;
             if (slot->place == kMain) return test.OnName(stored) ? Kept::AsEntry : Kept::No;
             return InPlace(stored, slot->place) ? Kept::AsSideEntry : Kept::No;
         },
         most, also.most);
}

template <typename MayKeep, typename Classify>
void ZipReader::Walk(MayKeep mayKeep, Classify classify, std::size_t most, std::size_t sideMost) {
    entries_.clear();
    side_.clear();
    keptAll_ = true;
    checksum_.reset();
    std::unique_ptr<ByteSource> opened;
    ByteSource& source = Open(opened);
    const auto end = FindEnd(source);
    foundEnd_ = end.has_value();
    // A directory in a later part than the end record's: as good as no end record.
    if (!end || end->directoryDisk > end->thisDisk) return;
    if (end->directoryOffset > source.size() ||
        end->directorySize > source.size() - end->directoryOffset)
        throw EBadZipFile();

    // Kept in local header order as they come, so that only the first `most`
    // are ever held. Records that name a local header already kept share its
    // data: the first of them stands for all.
    std::map<std::pair<std::uint32_t, std::uint64_t>, Entry> kept;
    // The key of the last kept entry once `most` are kept, held apart: a map
    // finds its last node only by a walk down the tree, and every wanted
    // record that comes while the entries are full is judged against it.
    std::pair<std::uint32_t, std::uint64_t> lastKept{};
    // Whether the entries are full and a wanted record whose data is at `key`
    // takes no place among them, so that it is passed over: its data lies
    // after the last one's (a wanted entry left out), or is the last one's
    // own (a second record of that local header), which needs no search.
    const auto NoRoomFor = [&](const std::pair<std::uint32_t, std::uint64_t>& key) {
        if (kept.size() < most) return false;
        if (kept.empty() || key > lastKept) {
            keptAll_ = false;
            return true;
        }
        return key == lastKept;
    };
    // The same from the record's fixed fields alone, unless Zip64 fields may
    // move its data: then the full decoding below judges it.
    const auto NoRoomForRecord = [&](const std::uint8_t* record) {
        const std::uint16_t disk = format::Le16(record + 34);
        const std::uint32_t offset = format::Le32(record + 42);
        return disk != kMax16 && offset != kMax32 && NoRoomFor({disk, offset});
    };
    // Whether a record that `classify` judged `kind` is passed over all the
    // same: not wanted after all, a side entry when those are full, or an
    // entry with no room (judged from the fixed fields, before anything of it
    // is decoded).
    const auto PassedOverAs = [&](Kept kind, const std::uint8_t* record) {
        return kind == Kept::No || (kind == Kept::AsSideEntry && side_.size() >= sideMost) ||
               (kind == Kept::AsEntry && NoRoomForRecord(record));
    };
    // The same for a record whose name may be kept, judged here.
    const auto PassedOver = [&](const std::uint8_t* record) {
        return PassedOverAs(classify(std::span(record + format::kCentralHeaderSize,
                                               std::size_t{format::Le16(record + 28)})),
                            record);
    };
    // Every record counts, whatever becomes of it, once, where it is passed
    // or taken.
    PureChecksum sum;
    const bool summing = summing_;
    SequentialReader in(source, end->directoryOffset);
    for (std::uint64_t n = 0; n < end->entries; ++n) {
        // The fast walk. Most records of a large archive are not wanted; here
        // each costs a few instructions. It passes over exactly what the
        // record-by-record path below would, and nothing more: while a whole
        // record with its signature lies in hand, it steps over it when
        // mayKeep refuses the name (classify would too) or when PassedOver,
        // the path's own test, says so. At the first record that is not
        // whole in hand, has no signature or is to be kept, it hands its
        // place and count back, and the path below takes that record. Both
        // are locals while it runs, so nothing is stored and loaded again
        // between one record and the next.
        {
            const auto hand = in.InHand();
            const std::uint8_t* const first = hand.data();
            const std::uint8_t* const last = first + hand.size();
            const std::uint8_t* at = first;
            // The records left, counted apart from the loop's `n`, which the
            // path below uses too.
            std::uint64_t left = end->entries - n;
            const auto WholeInHand = [&] {
                return left != 0 &&
                       static_cast<std::size_t>(last - at) >= format::kCentralHeaderSize &&
                       format::Le32(at) == format::kCentralHeaderSignature &&
                       RecordLength(at) <= static_cast<std::size_t>(last - at);
            };
            for (;;) {
                while (left != 0 &&
                       static_cast<std::size_t>(last - at) >= format::kCentralHeaderSize &&
                       format::Le32(at) == format::kCentralHeaderSignature) {
                    // Prefetch the records ahead into the nearest cache. Each
                    // record's place depends on the lengths of the one before,
                    // so that chain of loads then waits on the nearest cache
                    // instead of a farther one.
                    __builtin_prefetch(at + 512);
                    // The three lengths as three loads, which run in parallel,
                    // rather than one load split by shifts and masks, which
                    // would add to that chain.
                    const std::size_t nameLength = format::Le16(at + 28);
                    const std::size_t whole = RecordLength(at);
                    if (whole > static_cast<std::size_t>(last - at)) break;
                    // A name that may be kept is judged out of this loop, so
                    // that nothing of what only such a name needs is worked
                    // out for every name that is not.
                    if (mayKeep(std::span(at + format::kCentralHeaderSize, nameLength))) break;
                    if (summing) AddToChecksum(sum, at);
                    at += whole;
                    --left;
                }
                // Most such names are passed over here, without leaving the
                // records in hand; the path below takes the rest.
                if (!WholeInHand() || !PassedOver(at)) break;
                if (summing) AddToChecksum(sum, at);
                at += RecordLength(at);
                --left;
            }
            n = end->entries - left;
            in.Pass(static_cast<std::size_t>(at - first));
            if (n == end->entries) break;
        }
        const auto fixed = in.Peek(format::kCentralHeaderSize);
        if (fixed.empty() || format::Le32(fixed.data()) != format::kCentralHeaderSignature)
            throw EBadZipFile();
        // Most entries of a large archive are not wanted: of those only the
        // lengths are read, and the name's last bytes looked at.
        const std::uint16_t nameLength = format::Le16(fixed.data() + 28);
        const std::uint16_t extraLength = format::Le16(fixed.data() + 30);
        const std::uint16_t commentLength = format::Le16(fixed.data() + 32);
        // The record, its name and its extra field in one piece, all valid
        // until the comment is passed over.
        const auto record = in.Take(format::kCentralHeaderSize + nameLength + extraLength);
        if (record.empty()) throw EBadZipFile();
        if (summing) AddToChecksum(sum, record.data());
        const auto name = record.subspan(format::kCentralHeaderSize, nameLength);
        const Kept kind = classify(name);
        if (PassedOverAs(kind, record.data())) {
            if (!in.Skip(commentLength)) throw EBadZipFile();
            continue;
        }

        Cursor c(record.first(format::kCentralHeaderSize));
        c.skip(8);  // signature, version made by, version needed
        Entry e;
        e.flags = c.u16();
        e.method = c.u16();
        c.u32();  // time and date
        e.crc32 = c.u32();
        const std::uint32_t compressed = c.u32();
        const std::uint32_t uncompressed = c.u32();
        c.skip(6);  // the three lengths
        const std::uint16_t disk = c.u16();
        c.u16();  // internal attributes
        c.u32();  // external attributes
        const std::uint32_t offset = c.u32();
        e.compressedSize = compressed;
        e.uncompressedSize = uncompressed;
        e.localHeaderOffset = offset;
        e.disk = disk;
        ApplyZip64Extra(record.subspan(format::kCentralHeaderSize + nameLength), e,
                        uncompressed == kMax32, compressed == kMax32, offset == kMax32,
                        disk == kMax16);
        if (kind == Kept::AsSideEntry) {
            e.storedName.assign(reinterpret_cast<const char*>(name.data()), name.size());
            e.fileName = ShortName(name);
            if (!in.Skip(commentLength)) throw EBadZipFile();
            side_.push_back(std::move(e));
            continue;
        }
        // Judged by where its data lies before anything of it is copied.
        const std::pair key(e.disk, e.localHeaderOffset);
        if (NoRoomFor(key) || kept.contains(key)) {
            if (!in.Skip(commentLength)) throw EBadZipFile();
            continue;
        }
        e.storedName.assign(reinterpret_cast<const char*>(name.data()), name.size());
        e.fileName = ShortName(name);
        if (!in.Skip(commentLength)) throw EBadZipFile();
        kept.emplace(key, std::move(e));
        if (kept.size() > most) {
            kept.erase(std::prev(kept.end()));
            keptAll_ = false;
        }
        if (!kept.empty() && kept.size() >= most) lastKept = kept.rbegin()->first;
    }
    entries_.reserve(kept.size());
    for (auto& [key, e] : kept) entries_.push_back(std::move(e));
    if (summing) checksum_ = sum.Value();
}

std::optional<ZipReader::LocalHeader> ZipReader::ReadLocalHeader(const Entry& e) {
    std::unique_ptr<ByteSource> opened;
    ByteSource& source = Open(opened);
    std::array<std::uint8_t, format::kLocalHeaderSize> header;
    if (source.readAt(e.localHeaderOffset, header) < header.size()) return std::nullopt;
    Cursor c(header);
    if (c.u32() != format::kLocalHeaderSignature) return std::nullopt;
    c.u16();  // version needed
    LocalHeader local;
    local.flags = c.u16();
    local.method = c.u16();
    c.skip(16);  // time, CRC and sizes
    const std::uint16_t nameLength = c.u16();
    local.storedName.resize(nameLength);
    if (source.readAt(e.localHeaderOffset + format::kLocalHeaderSize,
                      std::span(reinterpret_cast<std::uint8_t*>(local.storedName.data()),
                                local.storedName.size())) < nameLength)
        return std::nullopt;
    return local;
}

int ZipReader::UnZipToStream(int i, std::string& stream) {
    stream.clear();
    StringSink append(stream);
    return Extract(i, append, kStreamLimit).result == Extraction::Extracted ? 1 : 0;
}

ZipReader::Outcome ZipReader::Extract(int i, ByteSink& sink, std::uint64_t limit) {
    return Extract(EntryAt(i), sink, limit);
}

ZipReader::Outcome ZipReader::Extract(const Entry& e, ByteSink& sink, std::uint64_t limit) {
    if (e.flags & (format::kFlagEncrypted | format::kFlagStrongEncryption))
        return {Extraction::NotExtracted, 0};
    if (e.uncompressedSize >= kStreamLimit) throw ERangeError();
    if (e.uncompressedSize > limit) return {Extraction::TooLarge, 0};

    std::unique_ptr<ByteSource> opened;
    ByteSource& source = Open(opened);
    ++stats_.decoded;
    std::array<std::uint8_t, format::kLocalHeaderSize> header;
    if (source.readAt(e.localHeaderOffset, header) < header.size()) throw EFatalUnzipError();
    Cursor c(header);
    if (c.u32() != format::kLocalHeaderSignature) throw EBadZipFile();
    c.skip(22);  // versions, flags, method, time, CRC and sizes: the directory's count
    const std::uint16_t nameLength = c.u16();
    const std::uint16_t extraLength = c.u16();
    const std::uint64_t dataStart =
        e.localHeaderOffset + format::kLocalHeaderSize + nameLength + extraLength;

    // The CRC-32 runs alongside, over exactly what reaches the caller.
    class Checked final : public ByteSink {
    public:
        explicit Checked(ByteSink& next) : next_(next) {}
        void Consume(std::span<const std::uint8_t> bytes) override {
            crc_ = Crc32(crc_, bytes);
            next_.Consume(bytes);
        }
        std::span<std::uint8_t> Room(std::size_t most) override { return next_.Room(most); }
        std::uint32_t crc() const { return crc_; }

    private:
        ByteSink& next_;
        std::uint32_t crc_ = 0;
    };
    Checked checked(sink);
    EntryInput in(source, dataStart, e.compressedSize);
    // Reduce and implode copy from their own output.
    const bool history = e.method >= format::kReduced1 && e.method <= format::kImploded;
    const auto out = std::make_unique<OutputSink>(checked, e.uncompressedSize, history);
    switch (e.method) {
        case format::kStored: {
            std::array<std::uint8_t, 16384> buf;
            while (!out->full()) {
                const std::size_t n = in.read(buf);
                if (n == 0) break;
                out->write(buf.data(), n);
            }
            break;
        }
        case format::kShrunk: legacy::Unshrink(in, *out); break;
        case format::kReduced1:
        case format::kReduced1 + 1:
        case format::kReduced1 + 2:
        case format::kReduced4: legacy::Unreduce(in, *out, e.method - format::kReduced1 + 1); break;
        case format::kImploded: legacy::Explode(in, *out, e.flags); break;
        case format::kDeflated: Inflate(in, *out); break;
        default:
            if (onMessage_) onMessage_({kUnknownMethodText, kZipErrorCaption, e.storedName});
            break;
    }
    out->Finish();
    return {checked.crc() == e.crc32 ? Extraction::Extracted : Extraction::NotExtracted,
            out->written()};
}

}  // namespace zmi::zip
