// Everything that registration writes and unregistration removes, in one
// table: each row names its key (with placeholders), its value and its data,
// and where it stands in the order of removal. Registration writes a group's
// rows in table order; unregistration removes them by their removal rank.
#pragma once

#include "win/com/registry.h"

#include <windows.h>

#include <map>
#include <span>
#include <stdexcept>
#include <string>

namespace zmi::module {

enum class RowGroup {
    ComClass,   // per class factory: the COM class and its ProgID
    FileClass,  // per file class item, only while its class key is missing
    Handler,    // per file class the handler registers under
    // The glance classes beside the handler, after all of the above: their
    // approval values, and their keys under each file class and extension.
    ShellClass,
    ThumbnailBinding,
    InfoTipBinding,
    // The property store's handler key under each extension and the lists of
    // properties the Details pane and the Details tab show, among the system's
    // associations of each extension: the class may be another product's.
    PropertiesBinding,
    PreviewBinding,
    // The preview's entry in the system's list of preview handlers, and the
    // host its COM class runs in.
    PreviewClass,
};

// Whether a group's keys and values bind a shell handler: such a key that
// names another product's class already, or such a value that holds anything
// but ours, is left as it is, and only one still holding ours is removed.
constexpr bool IsBinding(RowGroup group) {
    return group == RowGroup::ThumbnailBinding || group == RowGroup::InfoTipBinding ||
           group == RowGroup::PropertiesBinding || group == RowGroup::PreviewBinding;
}

// Where a row's data comes from; each is a placeholder's value, or empty text.
enum class RowData {
    Description,
    Icon,
    ServerPath,
    ThreadingModel,
    ClassId,
    ProgId,
    ClassName,
    Empty,
    ExtensionName,
    PreviewHost,     // the AppID of the system's preview host for this library
    PreviewDetails,  // the properties of the Details pane
    FullDetails,     // the properties of the Properties dialog's Details tab
};

// What registration and unregistration do with a row.
enum class RowUse {
    Written,  // registration writes it, unregistration removes it
    // A key made for the keys below it: only unregistration touches it.
    RemovedOnly,
    // Where an earlier registration wrote what now lives elsewhere: never
    // written, and registration removes ours from it as unregistration does.
    Stale,
};

// The removal rank of a row that unregistration leaves in place.
inline constexpr int kNeverRemoved = 0;

struct RegistryRow {
    RowGroup group;
    HKEY root;
    // Placeholders: {clsid}, {progid}, {class}, {extension}, {handler}.
    const wchar_t* key;
    const wchar_t* value = nullptr;  // null: the key's default value
    RowData data = RowData::Empty;
    // Unregistration's order within the group, from 1, or kNeverRemoved. A
    // row of a named value removes that value, one of a default value the key.
    int removal = kNeverRemoved;
    RowUse use = RowUse::Written;
    // Only written into an existing key (never created), and only on the NT
    // family; unregistration deletes the value rather than the key. Failures
    // are no errors.
    bool approval = false;
    // Where the 64- and the 32-bit registry views meet: while a library of ours
    // is registered in the other view, it stays on unregistration.
    bool shared = false;
};

std::span<const RegistryRow> RegistryRows();

// The placeholders' values and the data of one pass.
using Tokens = std::map<std::wstring, std::wstring>;
std::wstring Expand(const wchar_t* pattern, const Tokens& tokens);
std::wstring RowDataText(RowData data, const Tokens& tokens);

// A registry failure, told by a string of the library's table with an
// optional tail.
class ERegistryError : public std::runtime_error {
public:
    explicit ERegistryError(unsigned messageId, const std::string& more = {});
};

// Writes one row, or raises ERegistryError with the string of that id.
void WriteRow(const win::com::RegistryWriter& writer, const RegistryRow& row, const Tokens& tokens,
              unsigned messageId);
// Writes every row of a group in table order, then removes ours from the
// group's stale places.
void WriteGroup(const win::com::RegistryWriter& writer, RowGroup group, const Tokens& tokens,
                unsigned messageId);
// Removes a group's keys (or the approval value) by removal rank; whatever
// is missing or still has subkeys stays, and no failure is reported. The
// group's shared rows stay while its class ({clsid}) is registered in the
// other registry view.
void RemoveGroup(const win::com::RegistryWriter& writer, RowGroup group, const Tokens& tokens);

// The default value of the COM class key, which registration writes once more
// after the class's other entries.
const RegistryRow& ClassDescriptionRow();

}  // namespace zmi::module
