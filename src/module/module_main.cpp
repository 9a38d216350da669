/*
 * Builds one module instance out of the layout table: the components are created, linked by name,
 * looked up for the typed references, and then given their two file classes by the creation
 * handler. Registration later reads those file classes through the handlers' links. The components
 * own nothing of each other; the vector owns them all.
 */
#include "module/module_main.h"

#include "mapinfo/strings.h"
#include "module/module_server.h"
#include "module/module_strings.h"
#include "text/ascii.h"
#include "win/activation_context.h"
#include "win/com/text.h"
#include "win/resources.h"
#include "win/text.h"

#include <stdexcept>

namespace zmi::module {
namespace {

// Two passes, since a handler may precede the file class component it names. The links are plain
// pointers to heap objects, so they stay valid when the vector is moved into the module.
std::vector<std::unique_ptr<Component>> MakeComponents(const ModuleLayout& layout) {
    std::vector<std::unique_ptr<Component>> made;
    for (const ComponentLayout& component : layout.components) {
        if (component.kind == ComponentKind::FileClasses)
            made.push_back(std::make_unique<TSxFileClasses>(component));
        else
            made.push_back(std::make_unique<TSxShellPropSheetExt>(component));
    }
    // Links between components resolve once all of them exist, whatever
    // their creation order.
    for (auto& component : made)
        if (auto* handler = dynamic_cast<TSxShellPropSheetExt*>(component.get()))
            for (auto& other : made)
                if (other->Name == handler->Settings.fileClasses)
                    handler->FileClasses = dynamic_cast<TSxFileClasses*>(other.get());
    return made;
}

std::wstring ResString(unsigned id) {
    return win::com::LoadResStringW(win::ThisModule(), id);
}

// What Explorer shows for a file class the library creates: the kind of
// archive, as the page names it, and the library's emblem.
void Describe(TSxFileClassItem& item, unsigned kindId, std::string_view kind) {
    item.Description = win::LoadText(win::ThisModule(), kindId, kind);
    // A negative number after the comma is a resource id, not an index: id 5 would give
    // "C:\dir\x.dll,-5".
    item.DefaultIcon = ServerPath() + L",-" + std::to_wstring(ZMI_MODULE_ICON);
}

}  // namespace

// Members initialise in the header's order, so Components must stay declared before the
// references, whose initialisers search it. A component of the wrong kind makes the cast throw
// std::bad_cast.
TSxModule1::TSxModule1()
    : Layout(kModule1),
      Components(MakeComponents(Layout)),
      IWDSheet(dynamic_cast<TSxShellPropSheetExt&>(Find("IWDSheet"))),
      FileClasses(dynamic_cast<TSxFileClasses&>(Find("FileClasses"))),
      PK3Sheet(dynamic_cast<TSxShellPropSheetExt&>(Find("PK3Sheet"))) {
    // The module's creation handler runs once everything exists.
    if (Layout.onCreate == "SxModuleCreate") SxModuleCreate();
}

// Matches letter case exactly, unlike FindHandler, and throws because a reference cannot be null.
Component& TSxModule1::Find(std::string_view name) {
    for (auto& component : Components)
        if (component->Name == name) return *component;
    throw std::logic_error("the module has no component " + std::string(name));
}

TSxShellPropSheetExt* TSxModule1::FindHandler(std::wstring_view name) {
    const std::string wanted = win::AnsiFromWide(name);
    for (auto& component : Components)
        if (auto* handler = dynamic_cast<TSxShellPropSheetExt*>(component.get()))
            if (text::EqualIgnoringCase(handler->Name, wanted)) return handler;
    return nullptr;
}

// While the list has items, registration overwrites each FileType set here with the class it is
// binding.
void TSxModule1::SxModuleCreate() {
    TSxFileClassItem& cod2 = FileClasses.Add();
    cod2.FileClassName = ResString(strings::SCod2FileClassId);
    cod2.ExtensionName = ResString(strings::SCod2ExtensionId);
    Describe(cod2, zmi::strings::SKindCod2Id, zmi::strings::SKindCod2);
    IWDSheet.FileType = ResString(strings::SCod2FileClassId);

    TSxFileClassItem& cod = FileClasses.Add();
    cod.FileClassName = ResString(strings::SCodFileClassId);
    cod.ExtensionName = ResString(strings::SCodExtensionId);
    Describe(cod, zmi::strings::SKindCod1Id, zmi::strings::SKindCod1);
    PK3Sheet.FileType = ResString(strings::SCodFileClassId);
}

}  // namespace zmi::module
