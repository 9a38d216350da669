// The extension module: two property sheet handlers sharing one COM class,
// and the file classes they register under. One instance per thread and
// object (see module_server.h); each instance runs the creation handler.
#pragma once

#include "module/file_classes.h"
#include "module/prop_sheet_ext.h"
#include "win/com/registry.h"
#include "win/com/server.h"

#include <memory>
#include <string_view>
#include <vector>

namespace zmi::module {

class TSxModule1 final : public win::com::ModuleInstance {
public:
    // The registry is the system's; tests hand in one that refuses writes.
    explicit TSxModule1(const win::com::RegistryWriter& registry = win::com::SystemRegistry());

    const ModuleSpec& Spec;
    // In creation order.
    std::vector<std::unique_ptr<Component>> Components;
    TSxShellPropSheetExt& IWDSheet;
    TSxFileClasses& FileClasses;
    TSxShellPropSheetExt& PK3Sheet;

    // The handler component of that name (letter case ignored), or null.
    TSxShellPropSheetExt* FindHandler(std::wstring_view name);

private:
    Component& Find(std::string_view name);
    void SxModuleCreate();
};

}  // namespace zmi::module
