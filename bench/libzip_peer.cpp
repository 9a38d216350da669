// libzip_peer ARCHIVE: writes every ".arena" entry's contents to standard
// output, in directory order. It does mapinfo's archive work with a
// general-purpose library, so bench/run can show what that costs elsewhere.
#include <zip.h>

#include <strings.h>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

bool IsArena(std::string_view name) {
    constexpr std::string_view ext = ".arena";
    return name.size() >= ext.size() &&
           strncasecmp(name.data() + name.size() - ext.size(), ext.data(), ext.size()) == 0;
}

int Fail(const char* what, const char* detail) {
    std::fprintf(stderr, "libzip_peer: %s: %s\n", what, detail);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: libzip_peer ARCHIVE\n");
        return 2;
    }
    int code = 0;
    zip_t* archive = zip_open(argv[1], ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const int rc = Fail(argv[1], zip_error_strerror(&error));
        zip_error_fini(&error);
        return rc;
    }

    std::vector<char> buffer(64 * 1024);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        // Raw names: the test is on ASCII, so converting from CP437 would be wasted work.
        const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        if (!name) return Fail(argv[1], zip_strerror(archive));
        if (!IsArena(name)) continue;

        zip_file_t* file = zip_fopen_index(archive, index, 0);
        if (!file) return Fail(name, zip_strerror(archive));
        zip_int64_t got = 0;
        while ((got = zip_fread(file, buffer.data(), buffer.size())) > 0)
            std::fwrite(buffer.data(), 1, static_cast<std::size_t>(got), stdout);
        if (got < 0) return Fail(name, zip_file_strerror(file));
        // libzip reports a CRC mismatch only here, once the entry has been read to its end.
        if (zip_fclose(file) != 0) return Fail(name, "bad CRC or truncated data");
    }
    zip_discard(archive);

    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return Fail("stdout", "write error");
    return 0;
}
