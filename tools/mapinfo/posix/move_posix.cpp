/*
 * Renames a file over its target, replacing one already there, and splits a path at its last
 * slash.
 */
#include "thumbnail.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zmi::platform {

bool MoveIntoPlace(const std::string& from, const std::string& to, std::string& reason) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    reason = std::strerror(errno);
    return false;
}

std::size_t FolderPart(const std::string& path) {
    // "a/b" gives 2, "b" gives 0.
    const std::size_t slash = path.find_last_of("/");
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace zmi::platform
