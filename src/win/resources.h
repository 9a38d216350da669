// The module's own resources: strings of its string table and raw data.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zmi::win {

// A string of the table, as 8-bit text in the system's ANSI code page.
std::string LoadResString(HMODULE module, unsigned id);

// An RCDATA resource by name; it lives as long as the module.
std::span<const std::uint8_t> LoadData(HMODULE module, std::string_view name);

}  // namespace zmi::win
