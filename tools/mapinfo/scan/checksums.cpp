/*
 * Turns one archive path, or standard input for "-", into its checksum: a ZIP reader is told to
 * sum the directory records before it walks them, and each kind of exception becomes a text in
 * `error`.
 */
#include "checksums.h"

#include "platform.h"
#include "zip/errors.h"
#include "zip/reader.h"

#include <exception>
#include <new>

namespace zmi::report {

std::optional<std::int32_t> ReadChecksum(const std::string& archive, std::string& error) noexcept {
    try {
        std::string opened = archive;
        if (archive == "-") {
            const platform::InputFile in = platform::StandardInput();
            if (in.path.empty()) throw EFOpenError(in.reason, in.reason);
            opened = in.path;
        }
        zip::ZipReader reader;
        reader.SetZipName(opened);
        reader.SetOpener(platform::OpenerFor(opened));
        reader.SetChecksumWanted(true);
        // The walk keeps nothing: every record counts towards the checksum
        // whether it is kept or not.
        reader.ReadZipEndingIn(".arena", 0);
        // The optional is tested, not the number in it, so a checksum of 0 is still an answer.
        // Without one, control falls through to the empty return.
        if (const auto sum = reader.Checksum()) return sum;
        error = "not a ZIP archive";
    } catch (const EFOpenError& e) {
        error = platform::SystemText(e.reason().empty() ? e.what() : e.reason());
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "failed";
    }
    return std::nullopt;
}

}  // namespace zmi::report
