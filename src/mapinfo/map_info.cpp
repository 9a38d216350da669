#include "mapinfo/map_info.h"

#include "mapinfo/arena_parser.h"
#include "mapinfo/strings.h"
#include "zip/errors.h"

#include <algorithm>
#include <new>
#include <set>

namespace zmi {
namespace {

constexpr char kColourCode = '^';

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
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
    ++spent.attempts;
    ArenaParser parser(static_cast<std::size_t>(kSlots - Count));
    const auto outcome = Zip->Extract(i, parser, kDescriptionLimit);
    spent.output += outcome.written;
    switch (outcome.result) {
        case zip::ZipReader::Extraction::Extracted:
            // Only a description whose bytes passed their CRC-32 gives its records.
            for (TMapInfoRecord& record : parser.Finish())
                Maps[static_cast<std::size_t>(Count++)] = std::move(record);
            break;
        case zip::ZipReader::Extraction::NotExtracted: break;
        case zip::ZipReader::Extraction::TooLarge:
            Warn(strings::SWarnDescriptionTooLarge, Zip->EntryAt(i).storedName);
            break;
    }
}

}  // namespace zmi
