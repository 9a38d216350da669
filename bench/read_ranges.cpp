// read_ranges [--copy] ARCHIVE RANGES: reads from ARCHIVE exactly the byte
// ranges that RANGES lists (one "offset length what [deflated DATA]" a line,
// as make_bench_archive writes them), 128 KiB at a time as `dd bs=128K` does,
// and inflates the deflated data of those so marked into a scratch buffer.
// It is bench/run's floor: the least any map lister must spend, reading the
// bytes it cannot avoid and inflating the descriptions it must look into,
// with no check, no parsing and no output. With --copy the raw bytes go to
// standard output instead, so that bench/run can check them against dd's.
//
// One process for every range, because a dd per range would time process
// starts rather than reading. Besides the C library it has only zlib, linked
// in, so that it starts as quickly as dd does.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

namespace {

constexpr std::size_t kBlock = 128 * 1024;
alignas(4096) char block[kBlock];
// zlib fills what it is given before it returns, so a larger scratch costs
// fewer calls, as a reader's output buffer would.
constexpr std::size_t kScratch = 256 * 1024;
unsigned char scratch[kScratch];

int Fail(const char* what, const char* detail) {
    std::fprintf(stderr, "read_ranges: %s: %s\n", what, detail);
    return 1;
}

bool WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Inflates the next piece of one raw deflate stream into the scratch buffer.
bool Inflate(z_stream& z, const char* data, std::size_t size) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(size);
    while (z.avail_in > 0) {
        z.next_out = scratch;
        z.avail_out = kScratch;
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) return true;
        if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
        if (rc == Z_BUF_ERROR && z.avail_out == kScratch) return false;
    }
    return true;
}

int main(int argc, char** argv) {
    const bool copy = argc == 4 && std::strcmp(argv[1], "--copy") == 0;
    if (argc != (copy ? 4 : 3)) {
        std::fprintf(stderr, "usage: read_ranges [--copy] ARCHIVE RANGES\n");
        return 2;
    }
    const char* archivePath = argv[copy ? 2 : 1];
    const char* rangesPath = argv[copy ? 3 : 2];

    std::FILE* ranges = std::fopen(rangesPath, "r");
    if (!ranges) return Fail(rangesPath, std::strerror(errno));
    const int fd = open(archivePath, O_RDONLY);
    if (fd < 0) return Fail(archivePath, std::strerror(errno));

    char line[512];
    while (std::fgets(line, sizeof line, ranges)) {
        if (line[0] == '#' || line[0] == '\n') continue;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        std::uint64_t dataAt = 0;
        char mark[16] = "";
        const int fields = std::sscanf(line, "%" SCNu64 " %" SCNu64 " %*s %15s %" SCNu64, &offset,
                                       &length, mark, &dataAt);
        if (fields < 2) return Fail(rangesPath, "a line is not \"offset length\"");
        const bool deflated = !copy && fields == 4 && std::strcmp(mark, "deflated") == 0;
        z_stream z{};
        if (deflated && inflateInit2(&z, -MAX_WBITS) != Z_OK) return Fail("zlib", "no memory");
        std::uint64_t skip = dataAt;
        while (length > 0) {
            const std::size_t want = length < kBlock ? static_cast<std::size_t>(length) : kBlock;
            const ssize_t got = pread(fd, block, want, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return Fail(archivePath, std::strerror(errno));
            if (got == 0) return Fail(archivePath, "a range runs past the end");
            if (copy && !WriteAll(block, static_cast<std::size_t>(got)))
                return Fail("stdout", "write error");
            if (deflated) {
                const std::uint64_t header =
                    skip < static_cast<std::uint64_t>(got) ? skip : static_cast<std::uint64_t>(got);
                skip -= header;
                if (!Inflate(z, block + header, static_cast<std::size_t>(got) - header))
                    return Fail(archivePath, "a description does not inflate");
            }
            offset += static_cast<std::uint64_t>(got);
            length -= static_cast<std::uint64_t>(got);
        }
        if (deflated) inflateEnd(&z);
    }
    if (std::ferror(ranges)) return Fail(rangesPath, "read error");
    std::fclose(ranges);
    close(fd);
    return 0;
}
