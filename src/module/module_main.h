// The extension module: two property sheet handlers sharing one COM class,
// and the file classes they register under. One instance per thread and
// object (see module_server.h); each instance runs the creation handler,
// which names the file classes and writes nothing: instances are made in
// every process that asks for an object, Explorer's own and its hosts at low
// integrity among them, and only registration binds the classes.
#pragma once

#include "module/file_classes.h"
#include "module/prop_sheet_ext.h"
#include "win/com/server.h"

#include <memory>
#include <string_view>
#include <vector>

namespace zmi::module {

class TSxModule1 final : public win::com::ModuleInstance {
public:
    // Complete, or failed with what it raised: instances are made only inside
    // COM entry points, which turn that into their result code.
    TSxModule1();

    const ModuleLayout& Layout;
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
