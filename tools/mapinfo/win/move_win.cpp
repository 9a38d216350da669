/*
 * Moves a finished file over another with one system call, and measures a path's folder part.
 */
#include "thumbnail.h"
#include "win/text.h"

#include <windows.h>

namespace zmi::platform {

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& reason) {
    // The tool's paths are UTF-8 on Windows.
    if (::MoveFileExW(win::WideFromNarrow(from, CP_UTF8).c_str(),
                      win::WideFromNarrow(to, CP_UTF8).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    reason = win::SystemText(::GetLastError());
    return false;
}

std::size_t FolderPart(const std::string& path) {
    // A colon ends the folder part too: "C:a.png" gives 2, so the drive stays with it.
    const std::size_t slash = path.find_last_of("/\\:");
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace zmi::platform
