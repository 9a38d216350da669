// make_bench_archive OUT: writes the archive that bench/run measures with.
// It is shaped like a game's texture pack, the worst case for a tool that only
// wants the map descriptions: a huge central directory of long names, with a
// handful of ".arena" entries lost somewhere in it. Everything comes from a
// fixed seed, so every machine measures the same bytes.
#include "zip_writer.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kEntries = 100'000;
constexpr std::size_t kArenas = 65;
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
std::string ArenaData(std::size_t n, Draw& draw) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "{\n\tmap\t\t\"mp_x%02zu\"\n\tlongname\t\"^%zu%s ^7%s\"\n"
                  "\tgametype\t\"%s\"\n}\n",
                  n, 1 + draw.Below(6), kPlaces[n % kPlaces.size()],
                  kQualifiers[n % kQualifiers.size()], draw.Pick(kGametypes));
    return text;
}

void Add(zmi::makezip::ZipWriter& zip, std::string name, std::string data) {
    zip.Add({.name = std::move(name), .data = std::move(data)});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_bench_archive OUT\n";
        return 2;
    }
    Draw draw(20240611);

    // One arena at a random place within each of 65 equal stretches: scattered
    // over the whole directory, never two on the same index.
    std::vector<bool> isArena(kEntries, false);
    const std::size_t stretch = kEntries / kArenas;
    for (std::size_t a = 0; a < kArenas; ++a) isArena[a * stretch + draw.Below(stretch)] = true;

    zmi::makezip::ZipWriter zip;
    std::string folder;
    std::size_t arenas = 0;
    for (std::size_t i = 0; i < kEntries; ++i) {
        if (isArena[i]) {
            ++arenas;
            char name[48];
            std::snprintf(name, sizeof name, "scripts/mp_x%02zu.arena", arenas);
            Add(zip, name, ArenaData(arenas, draw));
            continue;
        }
        if (i % kSetSize == 0 || folder.empty()) {
            folder = std::string("textures/") + draw.Pick(kCategories) + "/" + draw.Pick(kRegions) +
                     "/" + draw.Pick(kMaterials) + "/";
        }
        Add(zip, TextureName(i, folder, draw), TextureData(draw));
    }

    // More entries than the end record's 16-bit counts can say.
    zmi::makezip::EndSpec end;
    end.zip64 = true;
    const std::string bytes = zip.Finish(end);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "make_bench_archive: cannot write " << argv[1] << "\n";
        return 1;
    }
    std::cout << "make_bench_archive: " << argv[1] << ": " << kEntries << " entries, " << arenas
              << " of them .arena, " << bytes.size() << " bytes\n";
    return 0;
}
