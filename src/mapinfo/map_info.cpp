#include "mapinfo/map_info.h"

#include "mapinfo/game_types.h"
#include "mapinfo/strings.h"
#include "zip/errors.h"

#include <algorithm>
#include <new>

namespace zmi {
namespace {

constexpr char kColourCode = '^';
constexpr char kQuote = '"';

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Called for every entry of the archive: compares in place, allocating nothing.
bool IsMapDescription(std::string_view fileName) {
    const std::string_view extension = Extension(fileName);
    return std::equal(extension.begin(), extension.end(), strings::SExtensionArena.begin(),
                      strings::SExtensionArena.end(),
                      [](char a, char b) { return LowerAscii(a) == b; });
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

// Calls f for each line: a line ends at CR, LF or NUL; one CR and then one LF
// after it are passed over; the first NUL ends the text.
template <typename F>
void ForEachLine(std::string_view text, F f) {
    text = text.substr(0, text.find('\0'));
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        f(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
    }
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
    Zip->SetMessageHandler(std::move(options.onMessage));
    FileName = std::move(path);
    ScanArchive();
} catch (const std::bad_alloc&) {
    throw EOutOfMemory();
}

TMapInfo::~TMapInfo() = default;

void TMapInfo::ScanArchive() {
    Zip->SetZipName(FileName);
    // Only map descriptions are kept, so the directory of a large texture
    // pack costs no more memory than one without textures, and every entry
    // it holds is one to read.
    Zip->ReadZip(IsMapDescription);
    const int n = Zip->Count();
    // The table has no room beyond its last slot; later descriptions are not
    // even extracted.
    for (int i = 0; i < n && Count < kSlots; ++i) ReadArena(i);
}

void TMapInfo::ReadArena(int i) {
    std::string stream;
    if (Zip->UnZipToStream(i, stream) > 0) ParseArena(stream);
}

void TMapInfo::ParseArena(const std::string& text) {
    TMapInfoRecord& slot = Maps.at(static_cast<std::size_t>(Count));
    ++Count;
    ForEachLine(text, [&slot](std::string_view line) {
        const std::string lower = LowerAscii(line);
        if (Contains(lower, strings::SKeyMap)) slot.MapName = QuotedValue(lower);
        if (Contains(lower, strings::SKeyLongName))
            slot.LongName = StripColourCodes(QuotedValue(line));
        if (Contains(lower, strings::SKeyGameType)) {
            const std::string_view value = QuotedValue(lower);
            for (const GameType& type : kGameTypes) slot.*type.flag = Contains(value, type.code);
        }
    });
}

}  // namespace zmi
