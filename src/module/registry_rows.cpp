#include "module/registry_rows.h"

#include "win/activation_context.h"
#include "win/handles.h"
#include "win/resources.h"
#include "win/version.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace zmi::module {
namespace {

// Predefined root handles, which are ready for use without being opened and are not closed here.
const HKEY kClasses = HKEY_CLASSES_ROOT;
const HKEY kMachine = HKEY_LOCAL_MACHINE;

// Where the shell looks up which extensions it may load on the NT family.
constexpr const wchar_t* kApproved =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

// A row in a line or two: clang-format would give each field a line of its own.
// clang-format off
const RegistryRow kRows[] = {
    {.group = RowGroup::ComClass, .root = kClasses, .key = L"CLSID\\{clsid}",
     .data = RowData::Description, .removal = 5},
    {.group = RowGroup::ComClass, .root = kClasses, .key = L"CLSID\\{clsid}\\InprocServer32",
     .data = RowData::ServerPath, .removal = 4},
    {.group = RowGroup::ComClass, .root = kClasses, .key = L"CLSID\\{clsid}\\InprocServer32",
     .value = L"ThreadingModel", .data = RowData::ThreadingModel, .removal = kNeverRemoved},
    {.group = RowGroup::ComClass, .root = kClasses, .key = L"{progid}",
     .data = RowData::Description, .removal = 3},
    {.group = RowGroup::ComClass, .root = kClasses, .key = L"{progid}\\Clsid",
     .data = RowData::ClassId, .removal = 2},
    {.group = RowGroup::ComClass, .root = kClasses, .key = L"CLSID\\{clsid}\\ProgID",
     .data = RowData::ProgId, .removal = 1},
    // The file class entries are written once for each item.
    {.group = RowGroup::FileClass, .root = kClasses, .key = L".{extension}",
     .data = RowData::ClassName, .removal = kNeverRemoved},
    {.group = RowGroup::FileClass, .root = kClasses, .key = L"{class}",
     .data = RowData::Description, .removal = kNeverRemoved},
    {.group = RowGroup::FileClass, .root = kClasses, .key = L"{class}\\DefaultIcon",
     .data = RowData::Icon, .removal = kNeverRemoved},
    // The file classes and extensions are one for both registry views.
    {.group = RowGroup::Handler, .root = kClasses,
     .key = L"{class}\\shellex\\PropertySheetHandlers\\{handler}", .data = RowData::ClassId,
     .removal = 1, .shared = true},
    {.group = RowGroup::Handler, .root = kClasses,
     .key = L"{class}\\shellex\\PropertySheetHandlers", .removal = 2, .use = RowUse::RemovedOnly,
     .shared = true},
    {.group = RowGroup::Handler, .root = kClasses, .key = L"{class}\\shellex", .removal = 3,
     .use = RowUse::RemovedOnly, .shared = true},
    {.group = RowGroup::Handler, .root = kMachine, .key = kApproved, .value = L"{clsid}",
     .data = RowData::ExtensionName, .removal = 4, .approval = true},
    {.group = RowGroup::ShellClass, .root = kMachine, .key = kApproved, .value = L"{clsid}",
     .data = RowData::Description, .removal = 1, .approval = true},
    // Vista's thumbnail handler under the extension, XP's image extractor
    // under the file class.
    {.group = RowGroup::ThumbnailBinding, .root = kClasses,
     .key = L".{extension}\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}",
     .data = RowData::ClassId, .removal = 1, .shared = true},
    {.group = RowGroup::ThumbnailBinding, .root = kClasses, .key = L".{extension}\\ShellEx",
     .removal = 2, .use = RowUse::RemovedOnly, .shared = true},
    {.group = RowGroup::ThumbnailBinding, .root = kClasses,
     .key = L"{class}\\shellex\\{BB2E617C-0920-11d1-9A0B-00C04FC2D6C1}", .data = RowData::ClassId,
     .removal = 3, .shared = true},
    {.group = RowGroup::ThumbnailBinding, .root = kClasses, .key = L"{class}\\shellex",
     .removal = 4, .use = RowUse::RemovedOnly, .shared = true},
    {.group = RowGroup::InfoTipBinding, .root = kClasses,
     .key = L".{extension}\\ShellEx\\{00021500-0000-0000-C000-000000000046}",
     .data = RowData::ClassId, .removal = 1, .shared = true},
    {.group = RowGroup::InfoTipBinding, .root = kClasses, .key = L".{extension}\\ShellEx",
     .removal = 2, .use = RowUse::RemovedOnly, .shared = true},
    // The property system's store for each extension, in the registry view of
    // the library's own architecture (WOW64 sends a 32-bit library's to the
    // 32-bit one), and the properties the extension's files show of it. The
    // lists go with the extension, not onto its class, which may serve other
    // file types; they stood on the class once, and ours go from there.
    {.group = RowGroup::PropertiesBinding, .root = kMachine,
     .key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\"
            L".{extension}",
     .data = RowData::ClassId, .removal = 1},
    {.group = RowGroup::PropertiesBinding, .root = kClasses,
     .key = L"SystemFileAssociations\\.{extension}", .value = L"PreviewDetails",
     .data = RowData::PreviewDetails, .removal = 2, .shared = true},
    {.group = RowGroup::PropertiesBinding, .root = kClasses,
     .key = L"SystemFileAssociations\\.{extension}", .value = L"FullDetails",
     .data = RowData::FullDetails, .removal = 3, .shared = true},
    {.group = RowGroup::PropertiesBinding, .root = kClasses,
     .key = L"SystemFileAssociations\\.{extension}", .removal = 4, .use = RowUse::RemovedOnly,
     .shared = true},
    {.group = RowGroup::PropertiesBinding, .root = kClasses, .key = L"{class}",
     .value = L"PreviewDetails", .data = RowData::PreviewDetails, .removal = 5,
     .use = RowUse::Stale},
    {.group = RowGroup::PropertiesBinding, .root = kClasses, .key = L"{class}",
     .value = L"FullDetails", .data = RowData::FullDetails, .removal = 6, .use = RowUse::Stale},
    {.group = RowGroup::PreviewBinding, .root = kClasses,
     .key = L".{extension}\\ShellEx\\{8895b1c6-b41f-4c1c-a562-0d564250836f}",
     .data = RowData::ClassId, .removal = 1, .shared = true},
    {.group = RowGroup::PreviewBinding, .root = kClasses, .key = L".{extension}\\ShellEx",
     .removal = 2, .use = RowUse::RemovedOnly, .shared = true},
    // The list the preview pane offers handlers from, created where it is
    // missing; its other values are other products'. Both views share it.
    {.group = RowGroup::PreviewClass, .root = kMachine,
     .key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PreviewHandlers", .value = L"{clsid}",
     .data = RowData::Description, .removal = 1, .shared = true},
    {.group = RowGroup::PreviewClass, .root = kClasses, .key = L"CLSID\\{clsid}", .value = L"AppID",
     .data = RowData::PreviewHost, .removal = 2},
    {.group = RowGroup::PreviewClass, .root = kClasses, .key = L"CLSID\\{clsid}",
     .value = L"DisplayName", .data = RowData::Description, .removal = 3},
};
// clang-format on

// What the Details pane shows of an archive, after the size and date every
// file has: the property store's values.
constexpr const wchar_t* kPreviewDetails =
    L"prop:System.Size;System.DateModified;System.Title;System.Keywords;System.Comment";
// The Details tab, in the groups of Windows' own file classes: the store's
// values under "Description", then the file system's under "File".
constexpr const wchar_t* kFullDetails =
    L"prop:System.PropGroup.Description;System.Title;System.Keywords;System.Comment;"
    L"System.PropGroup.FileSystem;System.ItemNameDisplay;System.ItemType;"
    L"System.ItemFolderPathDisplay;System.Size;System.DateCreated;System.DateModified;"
    L"System.FileAttributes;System.OfflineAvailability;System.OfflineStatus;System.SharedWith;"
    L"System.FileOwner;System.ComputerName";

// The answer steers both passes: writing goes ahead for Nobody and Us, while removal goes ahead
// for Us alone. A binding that names no class is therefore free to take, but is not ours to
// delete.
enum class Holder { Nobody, Us, Another };

// Who a binding row's key or value belongs to. A key's default value names a
// class, in any case of its hex digits; left empty (the key was made for the
// keys below it) it names none. A named value is ours only while it holds
// exactly our text, of whatever type and length another's is.
Holder HolderOf(const RegistryRow& row, const std::wstring& key, const std::wstring& value,
                const std::wstring& data) {
    // Opened for reading only; the check changes nothing, and the callers open or create the key
    // again for their own access.
    const win::com::RegistryKey bound = win::com::RegistryKey::Open(row.root, key);
    if (!row.value) {
        const auto clsid = bound.ReadString(nullptr, 64);
        if (!clsid || clsid->empty()) return Holder::Nobody;
        // Class ids are ASCII: lstrcmpiW folds them whatever the locale.
        return ::lstrcmpiW(clsid->c_str(), data.c_str()) == 0 ? Holder::Us : Holder::Another;
    }
    // Asked before the read, because a read that fails must not pass for a missing value. A value
    // that exists but cannot be read as our text would otherwise count as free and be overwritten.
    if (!bound.HasValue(value.c_str())) return Holder::Nobody;
    // The limit is the length of our own text, as a longer value cannot be equal to it anyway.
    // When the read gives nothing, the comparison with our data is false and the value counts as
    // another's.
    const auto held = bound.ReadString(value.c_str(), static_cast<DWORD>(data.size()));
    return held == data ? Holder::Us : Holder::Another;
}

// The other registry view, where there is one: the 32-bit one for the 64-bit
// library; the 64-bit one for the 32-bit library only under WOW64.
std::optional<REGSAM> OtherView() {
#ifdef _WIN64
    return KEY_WOW64_32KEY;
#else
    using IsWow64 = BOOL(WINAPI*)(HANDLE, PBOOL);
    // Windows before XP's second service pack has no WOW64, nor the function.
    const auto isWow64 =
        win::SystemFunction<IsWow64>(::GetModuleHandleW(L"kernel32.dll"), "IsWow64Process");
    BOOL wow64 = FALSE;
    if (isWow64 && isWow64(::GetCurrentProcess(), &wow64) && wow64) return KEY_WOW64_64KEY;
    return std::nullopt;
#endif
}

// Whether the library of the other architecture serves the class.
bool RegisteredInOtherView(const std::wstring& clsid) {
    const std::optional<REGSAM> view = OtherView();
    return view &&
           win::com::RegistryKey::Open(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid + L"\\InprocServer32",
                                       KEY_READ | *view);
}

// Removes one row's key or value, a binding's only while it holds ours.
void RemoveRow(const win::com::RegistryWriter& writer, const RegistryRow& row,
               const Tokens& tokens) {
    const std::wstring key = Expand(row.key, tokens);
    if (row.approval) {
        if (!win::TheWindowsVersion().nt) return;
        const win::com::RegistryKey approved =
            win::com::RegistryKey::Open(row.root, key, KEY_SET_VALUE);
        if (approved) writer.DeleteValue(approved.get(), Expand(row.value, tokens).c_str());
        return;
    }
    const std::wstring value = row.value ? Expand(row.value, tokens) : std::wstring();
    if (IsBinding(row.group) && row.data != RowData::Empty &&
        HolderOf(row, key, value, RowDataText(row.data, tokens)) != Holder::Us)
        return;
    if (row.value) {
        const win::com::RegistryKey holding =
            win::com::RegistryKey::Open(row.root, key, KEY_SET_VALUE);
        if (holding) writer.DeleteValue(holding.get(), value.c_str());
        return;
    }
    // A key a binding made for the keys below it: another product's values
    // keep it, as its keys do.
    if (IsBinding(row.group) && row.data == RowData::Empty &&
        win::com::RegistryKey::Open(row.root, key).ValueCount() != 0)
        return;
    win::com::RemoveKeyWithoutSubkeys(writer, row.root, key);
}

}  // namespace

std::span<const RegistryRow> RegistryRows() {
    return kRows;
}

const RegistryRow& ClassDescriptionRow() {
    return kRows[0];
}

// With extension set to IWD, ".{extension}\ShellEx" becomes ".IWD\ShellEx". A placeholder that has
// no token stays in the text as it is written, braces included, so the tokens must cover each
// placeholder of the group being processed.
std::wstring Expand(const wchar_t* pattern, const Tokens& tokens) {
    std::wstring text(pattern);
    // Tokens are applied in the sorted order of their names, each over the whole text so far. A
    // value that itself contains a placeholder of a later name would have that one expanded too.
    for (const auto& [name, value] : tokens) {
        const std::wstring token = L"{" + name + L"}";
        // The search resumes behind the inserted value, so a value that contains its own
        // placeholder is not expanded again and the loop ends.
        for (std::size_t at = text.find(token); at != std::wstring::npos;
             at = text.find(token, at + value.size()))
            text.replace(at, token.size(), value);
    }
    return text;
}

std::wstring RowDataText(RowData data, const Tokens& tokens) {
    // A missing token gives empty text rather than an error, and find is used so that the lookup
    // adds nothing to the map.
    const auto token = [&](const wchar_t* name) {
        const auto it = tokens.find(name);
        return it == tokens.end() ? std::wstring() : it->second;
    };
    switch (data) {
        // Rows of several groups draw on this one token: the COM class, its ProgID, the file class
        // and the approval of a glance class. What it says is therefore up to the tokens passed
        // for the group at hand.
        case RowData::Description: return token(L"description");
        case RowData::Icon: return token(L"icon");
        case RowData::ServerPath: return token(L"server");
        case RowData::ThreadingModel: return token(L"threading");
        case RowData::ClassId: return token(L"clsid");
        case RowData::ProgId: return token(L"progid");
        case RowData::ClassName: return token(L"class");
        case RowData::ExtensionName: return token(L"handler");
        case RowData::PreviewHost: return token(L"host");
        case RowData::PreviewDetails: return kPreviewDetails;
        case RowData::FullDetails: return kFullDetails;
        // Used by the rows that only unregistration touches; they have no data to write or
        // compare.
        case RowData::Empty: break;
    }
    return {};
}

// The message is loaded from the library's string table when the error is made, so what() already
// holds the complete text, tail included.
ERegistryError::ERegistryError(unsigned messageId, const std::string& more)
    : std::runtime_error(win::LoadResString(win::ThisModule(), messageId) + more) {}

// Three kinds of row part ways here: an approval value is set only where its key exists, a binding
// is written only if no other product holds it, and the rest are written unconditionally. Only the
// last two can raise an error.
void WriteRow(const win::com::RegistryWriter& writer, const RegistryRow& row, const Tokens& tokens,
              unsigned messageId) {
    const std::wstring key = Expand(row.key, tokens);
    const std::wstring value = row.value ? Expand(row.value, tokens) : std::wstring();
    const std::wstring data = RowDataText(row.data, tokens);
    // Returns before the ordinary write below, which would create a missing key and turn a failure
    // into an exception.
    if (row.approval) {
        if (!win::TheWindowsVersion().nt) return;
        const win::com::RegistryKey approved =
            win::com::RegistryKey::Open(row.root, key, KEY_SET_VALUE);
        // The result of the write is dropped on purpose of the row's rule: without the right to
        // change this key, registration still carries on.
        if (approved) writer.SetString(approved.get(), value.c_str(), data);
        return;
    }
    // Another product's handler stays where its owner put it.
    if (IsBinding(row.group) && HolderOf(row, key, value, data) == Holder::Another) return;
    // A row without a value name passes null, which selects the key's default value; the empty
    // text made above only serves the check.
    if (win::com::WriteString(writer, row.root, key, row.value ? value.c_str() : nullptr, data) !=
        ERROR_SUCCESS)
        throw ERegistryError(messageId);
}

void WriteGroup(const win::com::RegistryWriter& writer, RowGroup group, const Tokens& tokens,
                unsigned messageId) {
    for (const RegistryRow& row : kRows)
        if (row.group == group && row.use == RowUse::Written)
            WriteRow(writer, row, tokens, messageId);
    for (const RegistryRow& row : kRows)
        if (row.group == group && row.use == RowUse::Stale) RemoveRow(writer, row, tokens);
}

void RemoveGroup(const win::com::RegistryWriter& writer, RowGroup group, const Tokens& tokens) {
    std::vector<const RegistryRow*> rows;
    for (const RegistryRow& row : kRows)
        if (row.group == group && row.removal != kNeverRemoved) rows.push_back(&row);
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto* a, const auto* b) { return a->removal < b->removal; });
    std::optional<bool> otherViewHasIt;
    for (const RegistryRow* row : rows) {
        if (row->shared) {
            if (!otherViewHasIt) otherViewHasIt = RegisteredInOtherView(tokens.at(L"clsid"));
            if (*otherViewHasIt) continue;
        }
        RemoveRow(writer, *row, tokens);
    }
}

}  // namespace zmi::module
