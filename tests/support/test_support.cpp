/*
 * Supplies tests with inputs and a way to print results: fixture files, repeatable noise, small
 * images, temporary folders and archives built in memory. ArchiveOf turns planned entries into
 * archive bytes, and TableOf builds a table from such bytes without touching the disk. Failures to
 * read or write a file are thrown, while an absent fixture folder comes back as an empty optional.
 */
#include "support/test_support.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace zmi::test {

std::optional<std::filesystem::path> FixtureDir(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(ZMI_FIXTURES_DIR) / name;
    // With an error code passed in, a failed lookup counts as absent instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return std::nullopt;
    return dir;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::uint8_t> Noise(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    // The seed must not be zero: xorshift would then yield nothing but zeros.
    std::uint32_t state = 2463534242u;
    for (auto& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

std::string Tga(int width, int height, std::uint32_t left, std::uint32_t right, bool alpha) {
    std::string tga(18, '\0');
    tga[2] = 2;
    // Sizes are stored low byte first: a width of 300 gives 0x2C, then 0x01.
    tga[12] = static_cast<char>(width & 0xFF);
    tga[13] = static_cast<char>(width >> 8);
    tga[14] = static_cast<char>(height & 0xFF);
    tga[15] = static_cast<char>(height >> 8);
    tga[16] = static_cast<char>(alpha ? 32 : 24);
    // 0x20 puts the first row at the top; the low bits give the alpha depth.
    tga[17] = static_cast<char>(0x20 | (alpha ? 8 : 0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // An odd width gives the right half the extra column: of 5, 2 are left and 3 right.
            const std::uint32_t p = x < width / 2 ? left : right;
            // Blue goes first: 0xFF102030 is written as 30 20 10, then FF if alpha is kept.
            for (const int shift : {0, 8, 16}) tga += static_cast<char>(p >> shift);
            if (alpha) tga += static_cast<char>(p >> 24);
        }
    return tga;
}

TempDir::TempDir() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("zmi-test-" + std::to_string(rd()));
        // False means the name is already taken, so another number is tried and no existing folder
        // is adopted, which the destructor would delete.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    // Errors are dropped here, since a destructor must not throw.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
    const auto file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file.string();
}

}  // namespace zmi::test

namespace zmi::test {

std::string ArchiveOf(const std::vector<makezip::EntryPlan>& entries, const makezip::EndPlan& end) {
    makezip::ZipWriter zip;
    for (const auto& e : entries) zip.Add(e);
    return zip.Finish(end);
}

std::unique_ptr<TMapInfo> TableOf(const std::string& archive, const std::string& path,
                                  zip::MessageHandler onMessage) {
    TMapInfoOptions options;
    // The lambda holds its own copy of the bytes, so it does not depend on the caller's string.
    options.opener = [archive] { return std::make_unique<zip::MemorySource>(archive); };
    options.onMessage = std::move(onMessage);
    // As the tool's JSON and CSV build it.
    options.checksum = true;
    return std::make_unique<TMapInfo>(path, std::move(options));
}

}  // namespace zmi::test

namespace zmi {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the record's namespace.
void PrintTo(const TMapInfoRecord& r, std::ostream* out) {
    *out << "{LongName \"" << r.LongName << "\", MapName \"" << r.MapName << "\", flags " << r.DM
         << r.TDM << r.CTF << r.SD << r.HQ << r.BEL << r.RE << "}";
}

}  // namespace zmi
