// Writes a few small archives that reach every decoder path of the reader,
// as the starting corpus of the fuzzer.
#include "zip_writer.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

void Write(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds DIR\n";
        return 2;
    }
    using namespace zmi::makezip;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const std::string arena =
        "{\n\tmap \"mp_seed\"\n\tlongname \"^3Seed ^7Map\"\n\tgametype \"dm tdm sd re\"\n}\n";

    ZipWriter plain;
    plain.Add({.name = "scripts/mp_seed.arena", .data = arena});
    plain.Add({.name = "maps/mp/mp_seed.bsp", .data = std::string(200, 'b')});
    plain.Add({.name = "stored.arena", .data = arena, .method = kStored});
    Write(dir, "plain.zip", plain.Finish());

    ZipWriter zip64;
    zip64.Add({.name = "x.arena", .data = arena, .zip64 = true});
    Write(dir, "zip64.zip", zip64.Finish({.zip64 = true}));

    ZipWriter odd;
    odd.Add({.name = "b.arena", .data = arena, .flags = 1});
    odd.Add({.name = "a.arena", .data = "", .method = 14, .raw = "lzma"});
    Write(dir, "odd.zip", odd.Finish({.comment = "comment", .centralOrder = {1, 0}}));
    return 0;
}
