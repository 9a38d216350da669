// The registry as the COM server and the module use it: keys that close
// themselves, and one interface every change goes through, so that a test
// can make the writes fail.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace zmi::win::com {

// Every change the library makes to the registry goes through one of these.
// The real registry is the default; a test hands a module instance one that
// refuses writes, the way a user without the right to write HKEY_CLASSES_ROOT
// meets the library. Results are the registry API's error codes.
class RegistryWriter {
public:
    virtual ~RegistryWriter() = default;
    virtual LONG CreateKey(HKEY root, const std::wstring& path, HKEY* key) const;
    virtual LONG SetString(HKEY key, const wchar_t* name, const std::wstring& data) const;
    virtual LONG DeleteKey(HKEY root, const std::wstring& path) const;
    virtual LONG DeleteValue(HKEY key, const wchar_t* name) const;
};

// The process's real registry.
const RegistryWriter& SystemRegistry();

// An open key, closed with its owner; it keeps the result of opening it.
class RegistryKey {
public:
    static RegistryKey Open(HKEY root, const std::wstring& path, REGSAM access = KEY_READ);
    // Creates the key and the keys above it where missing.
    static RegistryKey Create(const RegistryWriter& writer, HKEY root, const std::wstring& path);

    RegistryKey() = default;
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;

    explicit operator bool() const { return key_ != nullptr; }
    LONG result() const { return result_; }
    HKEY get() const { return key_; }

    // A string value (null name: the default value) of at most maxChars
    // characters; nothing when it is missing, longer, or not a string.
    std::optional<std::wstring> ReadString(const wchar_t* name, DWORD maxChars) const;
    // Whether the key has that value (null name: the default value), of any type.
    bool HasValue(const wchar_t* name) const;
    DWORD SubKeyCount() const;
    DWORD ValueCount() const;

private:
    RegistryKey(HKEY key, LONG result) : key_(key), result_(result) {}
    HKEY key_ = nullptr;
    LONG result_ = ERROR_INVALID_HANDLE;
};

// Sets a string value of the key at path, creating the key where missing.
LONG WriteString(const RegistryWriter& writer, HKEY root, const std::wstring& path,
                 const wchar_t* name, const std::wstring& data);

// Removes one key, only when it exists and has no subkeys: whatever else
// lives below it stays. Answers whether the key went.
bool RemoveKeyWithoutSubkeys(const RegistryWriter& writer, HKEY root, const std::wstring& path);

}  // namespace zmi::win::com
