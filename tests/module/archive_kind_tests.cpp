// The archive's kind as the glances tell it: from the extension of the path
// the shell loads, or of the name a stream gives itself, in any letter case.
#include "shell/archive_access.h"
#include "shell/stream_source.h"
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <shlwapi.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

namespace zmi::shell {
namespace {

struct NamedKind {
    const wchar_t* name;
    bool isCod2;
};

constexpr NamedKind kNames[] = {
    {L"harbor.pk3", false}, {L"HARBOR.Pk3", false},   {L"ridge.iwd", true},
    {L"ridge.zip", true},   {L"ridge.pk3.iwd", true}, {L"dots.in.folder.pk3", false},
};

TEST(ArchiveKind, ComesFromTheNameOfThePathOrOfTheStream) {
    const std::wstring folder = test::TempFolder();
    for (const auto& [name, isCod2] : kNames) {
        const std::wstring path = folder + L"\\" + name;
        test::WriteArchive(path, "mp_harbor");
        EXPECT_EQ(ReadTable(FileAccess(path))->IsCod2, isCod2) << "the path of " << name;
        test::Ref<IStream> stream;
        IStream* opened = nullptr;
        ASSERT_EQ(::SHCreateStreamOnFileEx(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE,
                                           FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &opened),
                  S_OK);
        stream.reset(opened);
        // The file's name, or (Wine's) its whole path.
        ASSERT_TRUE(StreamName(stream.get()).ends_with(name)) << name;
        const auto table = ReadTable(StreamAccess(stream.get()));
        EXPECT_EQ(table->IsCod2, isCod2) << "a stream named " << name;
        EXPECT_EQ(table->Count, 1);
        ::DeleteFileW(path.c_str());
    }
}

// With no name to tell it, the kind is the one of any name but ".pk3".
TEST(ArchiveKind, OfAStreamWithoutANameIsCallOfDuty2s) {
    const std::wstring path = test::TempFolder() + L"\\nameless.pk3";
    test::WriteArchive(path, "mp_harbor");
    std::ifstream file(path.c_str(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    file.close();
    ::DeleteFileW(path.c_str());
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    ASSERT_TRUE(memory);
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(::GlobalLock(memory)));
    ::GlobalUnlock(memory);
    IStream* opened = nullptr;
    // The stream frees the memory when it goes.
    ASSERT_EQ(::CreateStreamOnHGlobal(memory, TRUE, &opened), S_OK);
    const test::Ref<IStream> stream(opened);
    ASSERT_EQ(StreamName(stream.get()), L"");
    const auto table = ReadTable(StreamAccess(stream.get()));
    EXPECT_TRUE(table->IsCod2);
    EXPECT_EQ(table->Count, 1);
}

}  // namespace
}  // namespace zmi::shell
