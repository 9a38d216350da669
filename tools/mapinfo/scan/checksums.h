// mapinfo --checksums: each archive's pure checksum.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zmi::report {

// The archive's checksum, from its directory alone (no entry is extracted);
// nothing, with the reason in `error`, when it cannot be read or is no ZIP
// archive. Never throws.
std::optional<std::int32_t> ReadChecksum(const std::string& archive, std::string& error) noexcept;

}  // namespace zmi::report
