#include "win/resources.h"

#include <stdexcept>

namespace zmi::win {

std::string LoadResString(HMODULE module, unsigned id) {
    std::string text(1024, '\0');
    const int n = ::LoadStringA(module, id, text.data(), static_cast<int>(text.size()));
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

std::span<const std::uint8_t> LoadData(HMODULE module, std::string_view name) {
    const std::string key(name);
    const HRSRC found = ::FindResourceA(module, key.c_str(), MAKEINTRESOURCEA(10));
    const HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data) throw std::runtime_error("Resource " + key + " not found");
    return {static_cast<const std::uint8_t*>(data), ::SizeofResource(module, found)};
}

}  // namespace zmi::win
