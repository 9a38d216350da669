/*
 * Turns the outcome of reading one archive into a plain-text listing or a JSON object.
 * DescribeLevelShots walks a table's maps and gathers their pictures, and its list can serve as
 * ArchiveResult's levelShots, which both writers look up by map index through LevelShotOf. Text
 * taken from an archive or a path goes through Printable before it reaches the stream, in JSON by
 * way of JsonText. JsonString stands apart from the writers and escapes by byte value instead of
 * decoding UTF-8. The writers keep no state of their own and only append to the stream they are
 * given.
 */
#include "report.h"

#include "mapinfo/game_types.h"
#include "mapinfo/strings.h"
#include "text/encoding.h"

#include <algorithm>
#include <cstdio>

namespace zmi::report {

namespace {

// The cast to unsigned char matters where char is signed: byte 0xE9 would otherwise widen to a
// negative int and print as FFFFFFE9. The buffer holds the four characters of \xE9 and the
// terminating null.
void Escape(std::string& s, std::string_view bytes) {
    for (const char ch : bytes) {
        char esc[5];
        std::snprintf(esc, sizeof esc, "\\x%02X", static_cast<unsigned char>(ch));
        s += esc;
    }
}

// JSON's two-character escape of a control, where it has one.
const char* JsonShortEscape(char32_t point) {
    switch (point) {
        case '\b': return "\\b";
        case '\f': return "\\f";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: return nullptr;
    }
}

}  // namespace

// Works through the input one UTF-8 sequence at a time. The bytes 61 0A FF come out as a\x0A\xFF
// in Text; in Json they become a\n\\xFF, which a JSON parser reads back as a, a line feed and the
// four characters \xFF.
std::string Printable(std::string_view bytes, Spelling spelling) {
    const bool json = spelling == Spelling::Json;
    std::string s;
    s.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t point = 0;
        const std::size_t n = text::Utf8SequenceAt(bytes, at, point);
        // A length of 0 marks a byte that starts no well-formed sequence. Taking that one byte
        // keeps the loop moving and lets decoding resume at the very next byte.
        const std::string_view sequence = bytes.substr(at, n ? n : 1);
        at += sequence.size();
        if (n == 0) {
            // No character to escape in JSON: the text \xNN, its backslash a JSON one.
            if (json) s += '\\';
            Escape(s, sequence);
        } else if (point < 0x20 || (point >= 0x7F && point < 0xA0)) {
            // C1 controls (U+0080 to U+009F) steer a terminal as C0 ones do.
            if (!json) {
                Escape(s, sequence);
            } else if (const char* brief = JsonShortEscape(point)) {
                s += brief;
            } else {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(point));
                s += esc;
            }
        } else if (json && (point == '"' || point == '\\')) {
            s += '\\';
            s += sequence;
        } else {
            s += sequence;
        }
    }
    return s;
}

std::string FaultText(TPictureFault fault) {
    switch (fault) {
        case TPictureFault::TooLarge:
            // The shift by 20 turns bytes into whole MiB, so the message follows the constant if
            // the limit changes.
            return "the picture is over the " + std::to_string(TMapInfo::kPictureLimit >> 20) +
                   " MiB limit";
        case TPictureFault::Damaged: break;
    }
    return "the picture is damaged";
}

std::string PicturesNotCheckedText() {
    return "Further pictures not checked: over " + std::to_string(TPictureBudget::kReads) +
           " reads or " + std::to_string(TPictureBudget::kBytes >> 20) + " MiB";
}

LevelShotsOfTable DescribeLevelShots(const TMapInfo& table) {
    LevelShotsOfTable described;
    // Sized up front so that shots[i] belongs to map i; a map without a usable picture keeps an
    // empty optional instead of shifting the later ones.
    described.shots.resize(static_cast<std::size_t>(table.Count));
    // Declared outside the loop because the limits count for the whole archive, not for each map.
    TPictureBudget budget;
    for (int i = 0; i < table.Count; ++i) {
        TLevelShotCheck check = table.CheckLevelShot(i, budget);
        if (check.Shot)
            described.shots[static_cast<std::size_t>(i)] =
                LevelShotInfo{check.Shot->Entry, check.Shot->Format, check.Size};
        // Two maps may share a picture: its fault is reported once.
        for (TPictureProblem& problem : check.Problems)
            if (std::find(described.problems.begin(), described.problems.end(), problem) ==
                described.problems.end())
                described.problems.push_back(std::move(problem));
        // Once set it stays set, whatever later maps report.
        described.notChecked = described.notChecked || check.NotChecked;
    }
    return described;
}

namespace {

// Gives null both when the list is shorter than the table, as when no pictures were asked for, and
// when this map has none. The pointer leads into result and lasts only as long as its list is
// unchanged.
const LevelShotInfo* LevelShotOf(const ArchiveResult& result, int i) {
    const auto k = static_cast<std::size_t>(i);
    return k < result.levelShots.size() && result.levelShots[k] ? &*result.levelShots[k] : nullptr;
}

}  // namespace

// Needs result.table to be set, since it is dereferenced unchecked. Neither the error nor the
// warnings are written here, so the caller has to tell them.
void WriteText(std::ostream& out, const ArchiveResult& result) {
    const TMapInfo& table = *result.table;
    out << Printable(result.path) << ": "
        << (table.IsCod2 ? strings::SKindCod2 : strings::SKindCod1) << "\n"
        << CountText(strings::SContainsMaps, table.Count) << "\n";
    for (int i = 0; i < table.Count; ++i) {
        const TMapInfoRecord& map = table.Maps[static_cast<std::size_t>(i)];
        out << "  " << Printable(map.LongName) << "\t" << Printable(map.MapName) << "\t";
        if (NamesAnyCode(map)) {
            out << SupportedCaptions(map, table.IsCod2);
        } else {
            // Words naming none of the seven game types (the Quake III family's ffa, tourney,
            // ...), as the description writes them.
            const auto& words = table.Types[static_cast<std::size_t>(i)];
            for (std::size_t k = 0; k < words.size(); ++k)
                out << (k ? ", " : "") << Printable(words[k]);
        }
        out << "\n";
        if (const LevelShotInfo* shot = LevelShotOf(result, i))
            out << "    level shot: " << Printable(shot->entry) << " (" << shot->size.width << "x"
                << shot->size.height << ")\n";
    }
}

namespace {

// Each byte as it is but for those JSON escapes, and each from 0x80 up as \u00XX.
std::string Json(std::string_view bytes) {
    std::string s = "\"";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': s += "\\\""; break;
            case '\\': s += "\\\\"; break;
            case '\b': s += "\\b"; break;
            case '\f': s += "\\f"; break;
            case '\n': s += "\\n"; break;
            case '\r': s += "\\r"; break;
            case '\t': s += "\\t"; break;
            default:
                if (c < 0x20 || c >= 0x80) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    s += esc;
                } else {
                    s += ch;
                }
        }
    }
    return s + "\"";
}

}  // namespace

std::string JsonString(std::string_view bytes) {
    return Json(bytes);
}

std::string JsonText(std::string_view text) {
    return "\"" + Printable(text, Spelling::Json) + "\"";
}

namespace {

const char* Bool(bool b) {
    return b ? "true" : "false";
}

}  // namespace

std::string_view KindCode(bool isCod2) {
    return isCod2 ? "cod2" : "cod1";
}

void WriteJsonArchive(std::ostream& out, const ArchiveResult& result) {
    out << "{\"path\": " << JsonText(result.path);
    // Writes the last member and also the brace that closes the object opened above, so each path
    // through the function must call it exactly once, after all other members.
    const auto Warnings = [&] {
        out << ", \"warnings\": [";
        for (std::size_t k = 0; k < result.warnings.size(); ++k)
            out << (k ? ", " : "") << JsonText(result.warnings[k]);
        out << "]}";
    };
    // Without a table the kind comes from result.isCod2; further down the table's own IsCod2 is
    // used instead.
    if (!result.table) {
        // The same members as a table's, so that a script can take every
        // archive's maps without asking which failed.
        out << ", \"error\": " << JsonText(result.error) << ", \"isCod2\": " << Bool(result.isCod2)
            << ", \"kind\": \"" << KindCode(result.isCod2)
            << "\", \"checksum\": null, \"count\": 0, \"maps\": []";
        Warnings();
        return;
    }
    const TMapInfo& table = *result.table;
    out << ", \"isCod2\": " << Bool(table.IsCod2) << ", \"kind\": \"" << KindCode(table.IsCod2)
        << "\", \"checksum\": ";
    if (const auto sum = table.Checksum())
        out << *sum;
    else
        out << "null";
    out << ", \"count\": " << table.Count << ", \"maps\": [";
    for (int i = 0; i < table.Count; ++i) {
        const TMapInfoRecord& map = table.Maps[static_cast<std::size_t>(i)];
        out << (i ? ", " : "") << "{\"longName\": " << JsonText(map.LongName)
            << ", \"mapName\": " << JsonText(map.MapName);
        // One boolean member per game type, its key the type's code and its value read through a
        // pointer to member, so an entry added to kGameTypes appears here with no further change.
        for (const GameType& type : kGameTypes)
            out << ", \"" << type.code << "\": " << Bool(map.*type.flag);
        out << ", \"types\": [";
        const auto& words = table.Types[static_cast<std::size_t>(i)];
        for (std::size_t k = 0; k < words.size(); ++k) out << (k ? ", " : "") << JsonText(words[k]);
        out << "], \"levelshot\": ";
        if (const LevelShotInfo* shot = LevelShotOf(result, i))
            out << "{\"entry\": " << JsonText(shot->entry) << ", \"format\": \""
                << picture::FormatName(shot->format) << "\", \"width\": " << shot->size.width
                << ", \"height\": " << shot->size.height << "}";
        else
            out << "null";
        out << "}";
    }
    out << "]";
    Warnings();
}

void WriteJson(std::ostream& out, const std::vector<ArchiveResult>& results) {
    out << "[";
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The separator goes before every element but the first, which puts each archive on its
        // own line, and an empty list still gives a valid [].
        out << (i ? ",\n " : "");
        WriteJsonArchive(out, results[i]);
    }
    out << "]\n";
}

}  // namespace zmi::report
