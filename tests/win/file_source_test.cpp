// How the archive is shared with other programs while it is read.
#include "support/test_support.h"
#include "win/handles.h"
#include "zip/errors.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace zmi {
namespace {

win::File Open(const std::string& path, DWORD access, DWORD share) {
    return win::File(::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
}

TEST(FileSharing, OtherReadersAreWelcomeWritersAreNot) {
    test::TempDir dir;
    const std::string path =
        dir.Write("maps.pk3", test::ArchiveOf({{.name = "x.arena", .data = "map \"x\""}}));

    {
        const win::File reader = Open(path, GENERIC_READ, FILE_SHARE_READ);
        ASSERT_TRUE(reader);
        EXPECT_EQ(TMapInfo(path).Count, 1);
    }
    {
        const win::File writer = Open(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(writer);
        try {
            TMapInfo table(path);
            FAIL() << "opened while another program writes";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"", 0), 0u) << e.what();
        }
    }
    // Once the table is built the archive is free: a writer gets it at once.
    const TMapInfo table(path);
    const win::File writer = Open(path, GENERIC_WRITE, 0);
    EXPECT_TRUE(writer);
}

TEST(FileKinds, OnlyFilesOnDiskAreRead) {
    // A pipe with a server that never writes: reading it would wait for ever.
    const win::File pipe(::CreateNamedPipeA("\\\\.\\pipe\\zmi-file-kinds", PIPE_ACCESS_OUTBOUND,
                                            PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(pipe);
    for (const std::string path : {"\\\\.\\pipe\\zmi-file-kinds", "NUL"}) {
        try {
            TMapInfo table(path);
            FAIL() << path << " was read";
        } catch (const EFOpenError& e) {
            // Refused for what it is, not for want of a connection or a right.
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("Cannot open file \"", 0), 0u) << message;
            EXPECT_NE(message.find("not supported"), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace zmi
