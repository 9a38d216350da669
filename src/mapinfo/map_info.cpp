#include "mapinfo/map_info.h"

#include "mapinfo/game_types.h"
#include "mapinfo/strings.h"
#include "zip/errors.h"

#include <algorithm>
#include <new>
#include <set>

namespace zmi {
namespace {

constexpr char kColourCode = '^';
constexpr char kQuote = '"';

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// The text between the first double quote and the next one; empty without two.
std::string_view QuotedValue(std::string_view line) {
    const auto open = line.find(kQuote);
    if (open == std::string_view::npos) return {};
    const auto close = line.find(kQuote, open + 1);
    if (close == std::string_view::npos) return {};
    return line.substr(open + 1, close - open - 1);
}

// Calls f for each line until it answers false: a line ends at CR, LF or NUL;
// one CR and then one LF after it are passed over; the first NUL ends the text.
template <typename F>
void ForEachLine(std::string_view text, F f) {
    text = text.substr(0, text.find('\0'));
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        if (!f(text.substr(pos, end - pos))) return;
        pos = end;
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
    }
}

// A closing brace that stands outside the line's double-quoted texts ends a map's block.
bool ClosesBlock(std::string_view line) {
    bool quoted = false;
    for (const char c : line) {
        if (c == kQuote)
            quoted = !quoted;
        else if (c == '}' && !quoted)
            return true;
    }
    return false;
}

}  // namespace

std::string_view Extension(std::string_view name) {
    for (std::size_t i = name.size(); i-- > 0;) {
        if (name[i] == '.') return name.substr(i);
        if (name[i] == '\\' || name[i] == ':') break;
    }
    return {};
}

std::string LowerAscii(std::string_view text) {
    std::string s(text);
    for (char& c : s) c = LowerAscii(c);
    return s;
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

TMapInfo::TMapInfo(std::string path, TMapInfoOptions options) try {
    Count = 0;
    IsCod2 = LowerAscii(Extension(path)) != strings::SExtensionPk3;
    Zip = std::make_unique<zip::ZipReader>();
    Zip->SetOpener(std::move(options.opener));
    onMessage_ = std::move(options.onMessage);
    if (onMessage_) Zip->SetMessageHandler([this](const zip::Message& m) { Deliver(m); });
    FileName = std::move(path);
    ScanArchive();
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
    // Only map descriptions are kept, and only as many as the table may try,
    // so the directory of a large texture pack costs no more memory than one
    // without textures, and every entry it holds is one to read.
    Zip->ReadZipEndingIn(strings::SExtensionArena, static_cast<std::size_t>(kAttemptBudget));
    const int n = Zip->Count();
    Spent spent;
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
        ReadArena(i, spent);
    }
    // Descriptions beyond what the directory kept would have been one attempt too many.
    if (Count < kSlots && !Zip->KeptAll()) Warn(strings::SWarnBudgetSpent, {});
}

void TMapInfo::ReadArena(int i, Spent& spent) {
    std::string stream;
    ++spent.attempts;
    const auto result = Zip->Extract(i, stream, kDescriptionLimit);
    spent.output += stream.size();
    switch (result) {
        case zip::ZipReader::Extraction::Extracted: ParseArena(stream); break;
        case zip::ZipReader::Extraction::NotExtracted: break;
        case zip::ZipReader::Extraction::TooLarge:
            Warn(strings::SWarnDescriptionTooLarge, Zip->EntryAt(i).storedName);
            break;
    }
}

// A description is a list of blocks, one map each, as the game reads it: a
// closing brace ends a map once a key line was read for it, and the next key
// line starts the next record. Key lines outside any block make one last
// record, and a description without a key line still counts as one map.
void TMapInfo::ParseArena(const std::string& text) {
    TMapInfoRecord* slot = nullptr;
    bool madeAny = false;
    std::string lower;
    ForEachLine(text, [&](std::string_view line) {
        lower = line;
        for (char& c : lower) c = LowerAscii(c);
        const bool isMap = Contains(lower, strings::SKeyMap);
        const bool isLongName = Contains(lower, strings::SKeyLongName);
        const bool isGameType = Contains(lower, strings::SKeyGameType);
        if (isMap || isLongName || isGameType) {
            if (!slot) {
                // A full table reads no further blocks.
                if (Count == kSlots) return false;
                slot = &Maps[static_cast<std::size_t>(Count++)];
                madeAny = true;
            }
            if (isMap) slot->MapName = QuotedValue(lower);
            if (isLongName) slot->LongName = StripColourCodes(QuotedValue(line));
            if (isGameType) {
                const std::string_view value = QuotedValue(lower);
                for (const GameType& type : kGameTypes)
                    slot->*type.flag = Contains(value, type.code);
            }
        }
        if (slot && ClosesBlock(line)) slot = nullptr;
        return true;
    });
    if (!madeAny && Count < kSlots) ++Count;
}

}  // namespace zmi
