// How the archive is shared with other programs while it is read.
#include "support/test_support.h"
#include "zip/errors.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace zmi {
namespace {

class OpenHandle {
public:
    OpenHandle(const std::string& path, DWORD access, DWORD share)
        : h_(::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~OpenHandle() {
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    }
    OpenHandle(const OpenHandle&) = delete;
    OpenHandle& operator=(const OpenHandle&) = delete;
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

TEST(FileSharing, OtherReadersAreWelcomeWritersAreNot) {
    test::TempDir dir;
    const std::string path =
        dir.Write("maps.pk3", test::ArchiveOf({{.name = "x.arena", .data = "map \"x\""}}));

    {
        OpenHandle reader(path, GENERIC_READ, FILE_SHARE_READ);
        ASSERT_TRUE(reader.ok());
        EXPECT_EQ(TMapInfo(path).Count, 1);
    }
    {
        OpenHandle writer(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(writer.ok());
        try {
            TMapInfo table(path);
            FAIL() << "opened while another program writes";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"", 0), 0u) << e.what();
        }
    }
    // Once the table is built the archive is free: a writer gets it at once.
    const TMapInfo table(path);
    OpenHandle writer(path, GENERIC_WRITE, 0);
    EXPECT_TRUE(writer.ok());
}

}  // namespace
}  // namespace zmi
