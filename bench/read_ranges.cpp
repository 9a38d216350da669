// read_ranges [--copy] ARCHIVE RANGES: reads from ARCHIVE exactly the byte
// ranges that RANGES lists (one "offset length ..." a line, as
// make_bench_archive writes them), 128 KiB at a time as `dd bs=128K` does.
// It is bench/run's floor: the least any map lister must spend on reading.
// With --copy the bytes go to standard output, so that bench/run can check
// them against dd's; otherwise they are only read.
//
// One process for every range, because a dd per range would time process
// starts rather than reading. It uses only the C library, so that it starts
// as quickly as dd does.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kBlock = 128 * 1024;
alignas(4096) char block[kBlock];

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
        if (std::sscanf(line, "%" SCNu64 " %" SCNu64, &offset, &length) != 2)
            return Fail(rangesPath, "a line is not \"offset length\"");
        while (length > 0) {
            const std::size_t want = length < kBlock ? static_cast<std::size_t>(length) : kBlock;
            const ssize_t got = pread(fd, block, want, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return Fail(archivePath, std::strerror(errno));
            if (got == 0) return Fail(archivePath, "a range runs past the end");
            if (copy && !WriteAll(block, static_cast<std::size_t>(got)))
                return Fail("stdout", "write error");
            offset += static_cast<std::uint64_t>(got);
            length -= static_cast<std::uint64_t>(got);
        }
    }
    if (std::ferror(ranges)) return Fail(rangesPath, "read error");
    std::fclose(ranges);
    close(fd);
    return 0;
}
