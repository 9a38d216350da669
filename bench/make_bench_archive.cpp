// make_bench_archive [OPTIONS] OUT RANGES: writes one of the archives that
// bench/run measures with, and beside it the byte ranges a map lister cannot
// avoid reading, which bench/run's floor reads and nothing else.
// make_bench_archive --archives N DIR MAPS: writes instead a server's folder of
// N small archives into DIR, and the maps they name into MAPS, one a line.
//
// The archives are shaped like a game's texture pack, the worst case for a
// tool that only wants the map descriptions: a huge central directory of long
// names, with the ".arena" entries lost somewhere in it. Everything comes
// from a fixed seed, so every machine measures the same bytes.
//
//   --entries N            entries in all (default 100000)
//   --descriptions N       how many of them are .arena entries (default 65)
//   --description-bytes N  each description padded to about N bytes inside its
//                          one map block (default 0: a few lines, as the game's own)
//   --directory-rotated    the central directory starts halfway through the data
//   --archives N           the folder: each archive of 200 to 2,000 entries and
//                          1 to 3 descriptions, drawn from its own seed
#include "zip_writer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

// mapinfo's table has this many slots and every description here holds one
// map, so the descriptions it extracts are the first this many in the data.
constexpr std::size_t kTableSlots = 65;
// Textures come in sets that share a folder, as exporters write them.
constexpr std::size_t kSetSize = 16;

// std::mt19937's sequence is fixed by the standard; the distributions are
// not, so the draws below are plain arithmetic on its output.
class Draw {
public:
    explicit Draw(std::uint32_t seed) : rng_(seed) {}
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(rng_()) % n; }
    std::size_t Between(std::size_t lo, std::size_t hi) { return lo + Below(hi - lo + 1); }
    template <typename T, std::size_t N>
    const T& Pick(const std::array<T, N>& items) {
        return items[Below(N)];
    }

private:
    std::mt19937 rng_;
};

constexpr std::array<const char*, 8> kCategories = {"level_props", "architecture", "vehicles",
                                                    "foliage",     "terrain",      "characters",
                                                    "weapons",     "decals"};
constexpr std::array<const char*, 6> kRegions = {"industrial", "residential", "military",
                                                 "rural",      "urban_ruins", "harbour"};
constexpr std::array<const char*, 8> kMaterials = {
    "metal_sheets_corrugated_rusty",  "brick_wall_weathered_red",
    "concrete_floor_cracked_stained", "wood_planks_painted_peeling",
    "glass_window_frosted_dirty",     "roof_tiles_clay_broken",
    "sandbags_stacked_burlap_wet",    "cobblestone_street_mossy_worn"};
constexpr std::array<const char*, 4> kMaps = {"diffuse", "normal", "specular", "gloss"};
constexpr std::array<const char*, 16> kWords = {
    "size",   "512",         "256",   "format",  "dxt1",      "dxt5",   "mipmaps",  "clamp",
    "repeat", "surfaceparm", "metal", "nomarks", "blendfunc", "rgbgen", "identity", "//"};

constexpr std::array<const char*, 13> kPlaces = {
    "Harbour",  "Depot",  "Ridge",   "Chateau", "Bridge",  "Factory", "Village",
    "Crossing", "Bunker", "Station", "Canal",   "Orchard", "Quarry"};
constexpr std::array<const char*, 7> kQualifiers = {"North", "East",  "Night",  "Winter",
                                                    "Dawn",  "Ruins", "Assault"};
constexpr std::array<const char*, 5> kGametypes = {"dm tdm sd", "dm tdm", "sd re bel",
                                                   "dm tdm sd re bel hq", "tdm hq"};

std::string TextureName(std::size_t i, const std::string& folder, Draw& draw) {
    char leaf[96];
    std::snprintf(leaf, sizeof leaf, "variant_%04zu/%s_%04zu.jpg.txt", i / kSetSize,
                  draw.Pick(kMaps), i % kSetSize);
    return folder + leaf;
}

// A few dozen to a few hundred bytes of text, so that deflate has something
// to do but the entries stay as small as a pack's metadata files.
std::string TextureData(Draw& draw) {
    const std::size_t length = draw.Between(40, 400);
    std::string s;
    while (s.size() < length) {
        s += draw.Pick(kWords);
        s += draw.Below(6) == 0 ? '\n' : ' ';
    }
    s.resize(length);
    s += '\n';
    return s;
}

// Laid out as the game's own .arena files are.
std::string ArenaData(const std::string& map, std::size_t n, Draw& draw) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "{\n\tmap\t\t\"%s\"\n\tlongname\t\"^%zu%s ^7%s\"\n"
                  "\tgametype\t\"%s\"\n}\n",
                  map.c_str(), 1 + draw.Below(6), kPlaces[n % kPlaces.size()],
                  kQualifiers[n % kQualifiers.size()], draw.Pick(kGametypes));
    return text;
}

// None of these holds a key word, a quote or a brace, so the notes add lines
// to the parser's work without adding maps or ending the block.
constexpr std::array<const char*, 24> kNoteWords = {
    "moved",  "spawn",  "point",   "fixed", "clip",    "brush",   "near",     "the",
    "bridge", "ladder", "window",  "north", "south",   "units",   "lighting", "patch",
    "added",  "cover",  "sandbag", "wall",  "removed", "exploit", "version",  "allies"};

// One map block of about `bytes`: its key lines, then an author's change notes
// in comments, with the name and game type lines repeated now and then as
// long-edited files have them (the last one read wins, and all say the same;
// the map line stays single, so counting map lines still counts maps). CR LF
// throughout, as an editor on the game's platform writes.
std::string LargeArenaData(const std::string& map, std::size_t n, std::size_t bytes, Draw& draw) {
    char keys[128];
    std::snprintf(keys, sizeof keys, "\tlongname\t\"^%zu%s ^7%s\"\r\n\tgametype\t\"%s\"\r\n",
                  1 + draw.Below(6), kPlaces[n % kPlaces.size()],
                  kQualifiers[n % kQualifiers.size()], draw.Pick(kGametypes));
    const std::string_view close = "}\r\n";
    std::string s = "{\r\n";
    s += "\tmap\t\t\"" + map + "\"\r\n";
    s += keys;
    for (std::size_t line = 1; s.size() + close.size() < bytes; ++line) {
        if (line % 4096 == 0) {
            s += keys;
            continue;
        }
        char note[48];
        std::snprintf(note, sizeof note, "\t// %zu.%zu.%zu:", line / 10000, line / 100 % 100,
                      line % 100);
        s += note;
        for (std::size_t w = draw.Between(4, 14); w > 0; --w) {
            s += ' ';
            s += draw.Below(5) == 0 ? std::to_string(draw.Below(512)) : draw.Pick(kNoteWords);
        }
        s += "\r\n";
    }
    s += close;
    return s;
}

void Add(zmi::makezip::ZipWriter& zip, std::string name, std::string data) {
    zip.Add({.name = std::move(name), .data = std::move(data)});
}

std::uint64_t Get(const std::string& bytes, std::uint64_t at, int size) {
    if (at > bytes.size() || bytes.size() - at < static_cast<std::uint64_t>(size))
        throw std::runtime_error("a record runs past the archive's end");
    std::uint64_t v = 0;
    for (int i = size; i-- > 0;) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

void Expect(const std::string& bytes, std::uint64_t at, std::uint32_t signature) {
    if (Get(bytes, at, 4) != signature) throw std::runtime_error("a record lacks its signature");
}

struct Range {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::string what;
    // For a deflated description: where its data starts within the range.
    std::uint64_t deflatedAt = 0;
    bool deflated = false;
};

// The ranges are found by reading the finished archive back rather than taken
// from what the writer was asked to write, so the floor reads what is there.
// They are the end records with the directory before them, and of the
// descriptions the table extracts each one's local header and data, which
// the floor must inflate as well when they are deflated.
std::vector<Range> MustRead(const std::string& zip) {
    constexpr std::uint64_t kEndSize = 22;
    constexpr std::uint64_t kLocatorSize = 20;
    constexpr std::uint64_t kMax32 = 0xFFFFFFFF;
    if (zip.size() < kEndSize) throw std::runtime_error("no end record");
    const std::uint64_t endAt = zip.size() - kEndSize;
    Expect(zip, endAt, 0x06054b50);
    std::uint64_t entries = Get(zip, endAt + 10, 2);
    std::uint64_t directoryAt = Get(zip, endAt + 16, 4);
    if (entries == 0xFFFF || directoryAt == kMax32) {
        Expect(zip, endAt - kLocatorSize, 0x07064b50);
        const std::uint64_t recordAt = Get(zip, endAt - kLocatorSize + 8, 8);
        Expect(zip, recordAt, 0x06064b50);
        entries = Get(zip, recordAt + 32, 8);
        directoryAt = Get(zip, recordAt + 48, 8);
    }

    std::vector<Range> descriptions;
    std::uint64_t at = directoryAt;
    for (std::uint64_t n = 0; n < entries; ++n) {
        Expect(zip, at, 0x02014b50);
        const std::uint64_t method = Get(zip, at + 10, 2);
        const std::uint64_t compressed = Get(zip, at + 20, 4);
        const std::uint64_t nameLength = Get(zip, at + 28, 2);
        const std::uint64_t rest = nameLength + Get(zip, at + 30, 2) + Get(zip, at + 32, 2);
        const std::uint64_t offset = Get(zip, at + 42, 4);
        if (at + 46 + rest > zip.size()) throw std::runtime_error("a name runs past the end");
        const std::string name = zip.substr(at + 46, nameLength);
        at += 46 + rest;
        if (!name.ends_with(".arena")) continue;
        // This writer puts sizes and offsets in Zip64 fields only when asked, and it is not.
        if (compressed == kMax32 || offset == kMax32)
            throw std::runtime_error("a description needs Zip64 fields");
        Expect(zip, offset, 0x04034b50);
        const std::uint64_t header = 30 + Get(zip, offset + 26, 2) + Get(zip, offset + 28, 2);
        descriptions.push_back({offset, header + compressed, name, header, method == 8});
    }
    std::sort(descriptions.begin(), descriptions.end(),
              [](const Range& a, const Range& b) { return a.offset < b.offset; });
    if (descriptions.size() > kTableSlots) descriptions.resize(kTableSlots);

    std::vector<Range> ranges{{directoryAt, zip.size() - directoryAt, "directory"}};
    ranges.insert(ranges.end(), descriptions.begin(), descriptions.end());
    return ranges;
}

bool WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::cerr << "make_bench_archive: cannot write " << path << "\n";
    return static_cast<bool>(out);
}

struct Shape {
    std::size_t entries = 100'000;
    std::size_t descriptions = 65;
    std::size_t descriptionBytes = 0;
    bool rotated = false;
};

// The n-th description's map name, counted from 1.
using MapName = std::function<std::string(std::size_t)>;

std::string Pack(const Shape& shape, Draw& draw, const MapName& mapName) {
    // One arena at a random place within each of equal stretches: scattered
    // over the whole directory, never two on the same index.
    std::vector<bool> isArena(shape.entries, false);
    const std::size_t stretch = shape.entries / shape.descriptions;
    for (std::size_t a = 0; a < shape.descriptions; ++a)
        isArena[a * stretch + draw.Below(stretch)] = true;

    zmi::makezip::ZipWriter zip;
    std::string folder;
    std::size_t arenas = 0;
    for (std::size_t i = 0; i < shape.entries; ++i) {
        if (isArena[i]) {
            ++arenas;
            const std::string map = mapName(arenas);
            Add(zip, "scripts/" + map + ".arena",
                shape.descriptionBytes ? LargeArenaData(map, arenas, shape.descriptionBytes, draw)
                                       : ArenaData(map, arenas, draw));
            continue;
        }
        if (i % kSetSize == 0 || folder.empty()) {
            folder = std::string("textures/") + draw.Pick(kCategories) + "/" + draw.Pick(kRegions) +
                     "/" + draw.Pick(kMaterials) + "/";
        }
        Add(zip, TextureName(i, folder, draw), TextureData(draw));
    }

    zmi::makezip::EndPlan end;
    // Only when there are more entries than the end record's 16-bit counts can say.
    end.zip64 = shape.entries > 0xFFFF;
    // Rotated, the directory no longer follows the data, as some archive tools
    // leave it: a reader that keeps the first descriptions its walk meets then
    // lists other maps than a reader that keeps the first in the data.
    if (shape.rotated) {
        for (std::size_t i = shape.entries / 2; i < shape.entries; ++i)
            end.centralOrder.push_back(i);
        for (std::size_t i = 0; i < shape.entries / 2; ++i) end.centralOrder.push_back(i);
    }
    return zip.Finish(end);
}

constexpr std::uint32_t kSeed = 20240611;

int OneArchive(const Shape& shape, const char* out, const char* rangesOut) {
    Draw draw(kSeed);
    const std::string bytes = Pack(shape, draw, [](std::size_t n) {
        char name[24];
        std::snprintf(name, sizeof name, "mp_x%02zu", n);
        return std::string(name);
    });

    std::string listing =
        "# offset length what [deflated DATA]: the bytes a map lister must read, and\n"
        "# those it must inflate, from DATA bytes into the range on\n";
    std::uint64_t total = 0;
    for (const Range& r : MustRead(bytes)) {
        listing += std::to_string(r.offset) + ' ' + std::to_string(r.length) + ' ' + r.what;
        if (r.deflated) listing += " deflated " + std::to_string(r.deflatedAt);
        listing += '\n';
        total += r.length;
    }
    if (!WriteFile(out, bytes) || !WriteFile(rangesOut, listing)) return 1;
    std::cout << "make_bench_archive: " << out << ": " << shape.entries << " entries, "
              << shape.descriptions << " of them .arena, " << bytes.size() << " bytes, " << total
              << " of them to read\n";
    return 0;
}

// Two thousand archives one after another would take half a minute, so they
// are made on every core; each draws from a seed of its own, so the bytes do
// not depend on which thread made which.
int Folder(std::size_t count, const std::string& dir, const char* mapsOut) {
    struct Made {
        std::vector<std::string> maps;
        std::size_t entries = 0;
        std::size_t bytes = 0;
        std::string error;
    };
    std::vector<Made> made(count);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < count;) {
            Made& m = made[k];
            try {
                Draw draw(kSeed + 1 + static_cast<std::uint32_t>(k));
                Shape shape;
                shape.entries = draw.Between(200, 2'000);
                shape.descriptions = draw.Between(1, 3);
                const std::string bytes = Pack(shape, draw, [&](std::size_t n) {
                    char name[32];
                    std::snprintf(name, sizeof name, "mp_s%04zu_%zu", k + 1, n);
                    m.maps.emplace_back(name);
                    return m.maps.back();
                });
                char file[32];
                std::snprintf(file, sizeof file, "/bench_%04zu.pk3", k + 1);
                if (!WriteFile(dir + file, bytes)) m.error = "cannot write " + dir + file;
                m.entries = shape.entries;
                m.bytes = bytes.size();
            } catch (const std::exception& e) {
                m.error = e.what();
            }
        }
    };
    std::vector<std::jthread> workers(std::max(1u, std::thread::hardware_concurrency()));
    for (std::jthread& w : workers) w = std::jthread(work);
    for (std::jthread& w : workers) w.join();

    std::string listing = "# the maps the folder's archives name, one per description\n";
    std::size_t entries = 0, bytes = 0, maps = 0;
    for (const Made& m : made) {
        if (!m.error.empty()) throw std::runtime_error(m.error);
        for (const std::string& map : m.maps) listing += map + '\n';
        entries += m.entries;
        bytes += m.bytes;
        maps += m.maps.size();
    }
    if (!WriteFile(mapsOut, listing)) return 1;
    std::cout << "make_bench_archive: " << dir << ": " << count << " archives, " << entries
              << " entries, " << maps << " of them .arena, " << bytes << " bytes\n";
    return 0;
}

int Usage() {
    std::cerr << "usage: make_bench_archive [--entries N] [--descriptions N] "
                 "[--description-bytes N] [--directory-rotated] OUT RANGES\n"
                 "       make_bench_archive --archives N DIR MAPS\n";
    return 2;
}

bool Number(const char* text, std::size_t& value) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || *text == '-') return false;
    value = static_cast<std::size_t>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) try {
    Shape shape;
    std::size_t archives = 0;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::size_t* value = arg == "--entries"             ? &shape.entries
                             : arg == "--descriptions"      ? &shape.descriptions
                             : arg == "--description-bytes" ? &shape.descriptionBytes
                             : arg == "--archives"          ? &archives
                                                            : nullptr;
        if (value) {
            if (++i == argc || !Number(argv[i], *value)) return Usage();
        } else if (arg == "--directory-rotated") {
            shape.rotated = true;
        } else if (arg.starts_with("-")) {
            return Usage();
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 2) return Usage();
    if (archives) return Folder(archives, paths[0], paths[1]);
    if (shape.descriptions == 0 || shape.descriptions > shape.entries) return Usage();
    return OneArchive(shape, paths[0], paths[1]);
} catch (const std::exception& e) {
    std::cerr << "make_bench_archive: " << e.what() << "\n";
    return 1;
}
