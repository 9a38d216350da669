/*
 * Writes the registry entries of a file class with its shell verbs, and tells which class an
 * extension is in effect bound to. Registration and the registered check both take their class
 * from EffectiveClassName, so without strong registration an existing binding wins and the entries
 * go under that class. Writes pass through the caller's registry writer, while lookups read
 * HKEY_CLASSES_ROOT directly.
 */
#include "module/file_classes.h"

#include "module/registry_rows.h"
#include "win/com/com_strings.h"

namespace zmi::module {
namespace {

constexpr DWORD kMaxClassName = 255;
// Same order as the Verb enum: Register pairs these names with ShellCommands by index.
constexpr std::array<const wchar_t*, TSxFileClassItem::kVerbs> kVerbNames = {
    L"Open", L"Print", L"Explore", L"Find", L"OpenAs", L"Properties"};

}  // namespace

std::wstring TSxFileClassItem::Extension() const {
    const auto dot = ExtensionName.rfind(L'.');
    return dot == std::wstring::npos ? ExtensionName : ExtensionName.substr(dot + 1);
}

std::wstring TSxFileClassItem::EffectiveClassName() const {
    if (!collection_.StrongRegistration) {
        const auto key = win::com::RegistryKey::Open(HKEY_CLASSES_ROOT, L"." + Extension());
        // The extension key's default value; an absent or empty one falls through to
        // FileClassName.
        if (const auto bound = key.ReadString(nullptr, kMaxClassName); bound && !bound->empty())
            return *bound;
    }
    return FileClassName;
}

bool TSxFileClassItem::IsRegistered() const {
    const std::wstring name = EffectiveClassName();
    // An empty name would open HKEY_CLASSES_ROOT itself.
    return !name.empty() && win::com::RegistryKey::Open(HKEY_CLASSES_ROOT, name);
}

void TSxFileClassItem::Register(const win::com::RegistryWriter& registry) {
    // The class is looked up once, before anything is written, so the verbs below use the same
    // class as the group's rows.
    const Tokens tokens = {{L"extension", Extension()},
                           {L"class", EffectiveClassName()},
                           {L"description", Description},
                           {L"icon", DefaultIcon}};
    const unsigned failed = win::com::strings::SErrorCreatingRegistryEntryId;
    WriteGroup(registry, RowGroup::FileClass, tokens, failed);
    const auto verb = [&](const std::wstring& name, const std::wstring& command) {
        if (command.empty()) return;
        // The first failed write throws, leaving the remaining verbs unwritten.
        if (win::com::WriteString(registry, HKEY_CLASSES_ROOT,
                                  tokens.at(L"class") + L"\\Shell\\" + name + L"\\Command", nullptr,
                                  command) != ERROR_SUCCESS)
            throw ERegistryError(failed);
    };
    for (std::size_t i = 0; i < kVerbNames.size(); ++i) verb(kVerbNames[i], ShellCommands[i]);
    for (const auto& [name, command] : FurtherVerbs) verb(name, command);
}

void TSxFileClassItem::Unregister() {
    // Without strong registration a file class and its extension key are
    // never removed: other programs may rely on them.
}

}  // namespace zmi::module
