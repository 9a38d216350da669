/*
 * Reads the registry directly through Windows, but creates, sets and deletes through the
 * RegistryWriter a caller passes in. A RegistryKey owns one handle and closes it; a failed open or
 * create leaves it null with the error code in its result. The two free functions at the end
 * combine both: one creates a key and writes through its handle, the other looks into a key,
 * closes it and then deletes it by path.
 */
#include "win/com/registry.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zmi::win::com {

// Succeeds for a key that exists already, too. The handle may both read and write, which SetString
// needs.
LONG RegistryWriter::CreateKey(HKEY root, const std::wstring& path, HKEY* key) const {
    return ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_READ | KEY_WRITE, nullptr, key, nullptr);
}

// The size counts bytes with the zero: "abc" is stored as 4 characters, 8 bytes, and an empty text
// still as 2.
LONG RegistryWriter::SetString(HKEY key, const wchar_t* name, const std::wstring& data) const {
    // Stored with its terminating zero, as the registry's string values are.
    const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                            bytes);
}

LONG RegistryWriter::DeleteKey(HKEY root, const std::wstring& path) const {
    return ::RegDeleteKeyW(root, path.c_str());
}

LONG RegistryWriter::DeleteValue(HKEY key, const wchar_t* name) const {
    return ::RegDeleteValueW(key, name);
}

const RegistryWriter& SystemRegistry() {
    static const RegistryWriter real;
    return real;
}

// The default access only reads; a caller that wants to change values through the handle must ask
// for more.
RegistryKey RegistryKey::Open(HKEY root, const std::wstring& path, REGSAM access) {
    HKEY key = nullptr;
    const LONG result = ::RegOpenKeyExW(root, path.c_str(), 0, access, &key);
    return {result == ERROR_SUCCESS ? key : nullptr, result};
}

RegistryKey RegistryKey::Create(const RegistryWriter& writer, HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    const LONG result = writer.CreateKey(root, path, &key);
    return {result == ERROR_SUCCESS ? key : nullptr, result};
}

RegistryKey::~RegistryKey() {
    if (key_) ::RegCloseKey(key_);
}

// The source loses its handle but keeps its result, so just one of the two closes the key.
RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : key_(std::exchange(other.key_, nullptr)), result_(other.result_) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    // Moving a key onto itself would otherwise close the handle and then keep it.
    if (this != &other) {
        if (key_) ::RegCloseKey(key_);
        key_ = std::exchange(other.key_, nullptr);
        result_ = other.result_;
    }
    return *this;
}

// Asks Windows twice, first for type and size, then for the data. Text of type REG_EXPAND_SZ comes
// back with its variables unexpanded.
std::optional<std::wstring> RegistryKey::ReadString(const wchar_t* name, DWORD maxChars) const {
    if (!key_) return std::nullopt;
    DWORD type = 0;
    DWORD bytes = 0;
    if (::RegQueryValueExW(key_, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    // Room for one more character than allowed, to see whether the value is longer.
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 2, L'\0');
    // The size in bytes goes in as the room there is and comes back as what was stored. A value
    // that has outgrown the room since the first query makes the second one fail, and the answer
    // is nothing.
    DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (::RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                           &got) != ERROR_SUCCESS)
        return std::nullopt;
    // For "abc" stored with its zero, got is 8 and the value 4 characters, cut to 3 below. An odd
    // last byte is dropped by the division.
    std::wstring value(text.data(), std::min<std::size_t>(got / sizeof(wchar_t), text.size()));
    // Whether or not the value was stored with its zero, the text ends at the first one.
    if (const auto zero = value.find(L'\0'); zero != std::wstring::npos) value.resize(zero);
    // The limit does not count the zero. A longer text is refused whole, never shortened.
    if (value.size() > maxChars) return std::nullopt;
    return value;
}

bool RegistryKey::HasValue(const wchar_t* name) const {
    return key_ &&
           ::RegQueryValueExW(key_, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// 0 also stands for a key that is not open or a query that fails.
DWORD RegistryKey::SubKeyCount() const {
    DWORD count = 0;
    if (!key_ || ::RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return 0;
    return count;
}

DWORD RegistryKey::ValueCount() const {
    DWORD count = 0;
    if (!key_ || ::RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    &count, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return 0;
    return count;
}

LONG WriteString(const RegistryWriter& writer, HKEY root, const std::wstring& path,
                 const wchar_t* name, const std::wstring& data) {
    const RegistryKey key = RegistryKey::Create(writer, root, path);
    // When the key cannot be created, that error is the answer and nothing is written.
    if (!key) return key.result();
    return writer.SetString(key.get(), name, data);
}

bool RemoveKeyWithoutSubkeys(const RegistryWriter& writer, HKEY root, const std::wstring& path) {
    {
        // The inner block closes this handle before the delete, as Windows removes a deleted key
        // only once its last handle is closed.
        const RegistryKey key = RegistryKey::Open(root, path);
        // Windows 9x would remove a key with everything below it: look first.
        if (!key || key.SubKeyCount() != 0) return false;
    }
    return writer.DeleteKey(root, path) == ERROR_SUCCESS;
}

}  // namespace zmi::win::com
