// The core on a thread whose stack is aligned to 4 bytes only, as 32-bit
// Windows allows and as threads of other programs that load the library may
// have: the CRC's vector code, the inflater, the description parser and a
// whole table, each run on a stack 4, 8 and 12 bytes off the 16 the compiler
// would like. A function that takes the alignment for granted faults here.
#include "mapinfo/arena_parser.h"
#include "support/test_support.h"
#include "zip/crc32.h"
#include "zip/inflate.h"
#include "zip/stream.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#if defined(__i386__)
// Calls fn(arg) with the stack `skew` bytes below where the ABI's 16-byte
// alignment would put it at the call (0, 4, 8 or 12; 0 is the aligned case).
extern "C" void zmi_CallSkewed(void (*fn)(void*), void* arg, unsigned skew);
// Stores the stack pointer it was entered with at *arg.
extern "C" void zmi_StackAtEntry(void* arg);
asm(R"(
    .text
    .globl _zmi_CallSkewed
_zmi_CallSkewed:
    pushl %ebp
    movl %esp, %ebp
    movl 8(%ebp), %eax
    movl 12(%ebp), %edx
    andl $-16, %esp
    subl 16(%ebp), %esp
    subl $12, %esp
    pushl %edx
    call *%eax
    leave
    ret
    .globl _zmi_StackAtEntry
_zmi_StackAtEntry:
    movl 4(%esp), %eax
    movl %esp, (%eax)
    ret
)");
constexpr unsigned kSkews[] = {0, 4, 8, 12};
#else
// The 64-bit ABI promises every function an aligned stack, and Windows keeps
// that promise: there the work runs as it comes.
void zmi_CallSkewed(void (*fn)(void*), void* arg, unsigned) {
    fn(arg);
}
constexpr unsigned kSkews[] = {0};
#endif

namespace zmi {
namespace {

struct Job {
    unsigned skew;
    const std::function<void()>* work;
};

void RunWork(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
}

DWORD WINAPI SkewedEntry(void* p) {
    const Job& job = *static_cast<const Job*>(p);
    zmi_CallSkewed(RunWork, const_cast<std::function<void()>*>(job.work), job.skew);
    return 0;
}

// A fault on the skewed thread is the test's failure: said, and the process
// ended with a status that says so, rather than left to a debugger that may
// end it with none.
LONG WINAPI Faulted(EXCEPTION_POINTERS* e) {
    std::fprintf(stderr, "exception 0x%08lX at %p on the misaligned stack\n",
                 e->ExceptionRecord->ExceptionCode, e->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    ::TerminateProcess(::GetCurrentProcess(), 3);
    return EXCEPTION_CONTINUE_SEARCH;
}

// Runs work on a thread of its own, entered `skew` bytes off alignment; what
// it finds is checked on the test's thread.
void OnSkewedThread(unsigned skew, const std::function<void()>& work) {
    ::SetUnhandledExceptionFilter(Faulted);
    Job job{skew, &work};
    HANDLE thread = ::CreateThread(nullptr, 0, SkewedEntry, &job, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
}

class StringInput final : public zip::InputStream {
public:
    explicit StringInput(const std::string& bytes) : rest_(bytes) {}
    std::size_t read(std::span<std::uint8_t> buf) override {
        const std::size_t n = std::min(buf.size(), rest_.size());
        std::copy_n(rest_.data(), n, buf.data());
        rest_.remove_prefix(n);
        return n;
    }

private:
    std::string_view rest_;
};

// Maps one a block, then a long tail of comment lines: enough text that each
// chunk the inflater hands on takes the CRC's vector path.
std::string Description() {
    std::string text;
    for (const char* map : {"mp_harbor", "mp_depot", "mp_tower"})
        text += std::string("{\n\tmap\t\"") + map + "\"\n\tlongname\t\"" + map +
                "\"\n\tgametype\t\"dm sd\"\n}\n";
    for (int i = 0; i < 20000; ++i) text += "// " + std::to_string(i * 7919) + " 0123456789\n";
    return text;
}

#if defined(__i386__)
TEST(MisalignedStack, TheThreadsReallyAreEnteredOffAlignment) {
    for (const unsigned skew : kSkews) {
        std::uintptr_t esp = 0;
        zmi_CallSkewed(zmi_StackAtEntry, &esp, skew);
        // Entered with the return address pushed: 12 mod 16 when aligned.
        EXPECT_EQ((esp + 4 + skew) % 16, 0u) << skew;
    }
}
#endif

TEST(MisalignedStack, CrcInflaterParserAndTable) {
    const auto noise = test::Noise((1 << 20) + 5);
    const std::uint32_t crcWanted =
        static_cast<std::uint32_t>(crc32(0, noise.data(), static_cast<uInt>(noise.size())));
    const std::string text = Description();
    const std::string deflated = makezip::Deflate(text);
    const std::string archive = test::ArchiveOf({{.name = "scripts/maps.arena", .data = text}});

    for (const unsigned skew : kSkews) {
        std::uint32_t crc = 0;
        std::string inflated;
        std::vector<std::string> parsed;
        std::vector<std::string> listed;
        std::string failure;
        OnSkewedThread(skew, [&] {
            try {
                crc = zip::Crc32(0, noise);
                zip::StringSink whole(inflated);
                StringInput in(deflated);
                zip::OutputSink out(whole, text.size());
                zip::Inflate(in, out);
                out.Finish();
                ArenaParser parser(8);
                parser.Consume({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
                for (const TMapInfoRecord& r : parser.Finish()) parsed.push_back(r.MapName);
                const auto table = test::TableOf(archive);
                for (int i = 0; i < table->Count; ++i)
                    listed.push_back(table->Maps[static_cast<std::size_t>(i)].MapName);
            } catch (const std::exception& e) {
                failure = e.what();
            }
        });
        SCOPED_TRACE("stack " + std::to_string(skew) + " bytes off");
        EXPECT_EQ(failure, "");
        EXPECT_EQ(crc, crcWanted);
        EXPECT_TRUE(inflated == text) << inflated.size() << " bytes of " << text.size();
        const std::vector<std::string> maps{"mp_harbor", "mp_depot", "mp_tower"};
        EXPECT_EQ(parsed, maps);
        EXPECT_EQ(listed, maps);
    }
}

}  // namespace
}  // namespace zmi
