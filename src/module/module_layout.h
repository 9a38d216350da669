// The module TSxModule1 as data: its components in creation order and their
// settings, the way the designer stores them. Code reads these tables; only
// the creation handler changes anything (the file classes and two file types).
#pragma once

#include <span>
#include <string_view>

namespace zmi::module {

// A property sheet handler's settings. Every event of the handlers
// (OnAddPropSheet, OnShellExtInit, OnApply, BeforeUpdateRegistry, ... and
// OnTryToReleaseModule) is left unassigned, so none has a field here; nor
// do the page components and the image list of the tabs, of which there are
// none.
struct HandlerSettings {
    std::wstring_view clsid;
    std::wstring_view description;
    // Names the handler's key under each file class, and is the approval's data.
    std::wstring_view extensionName;
    bool refreshWhenRegistered;
    std::string_view fileClasses;                      // the linked file class component, by name
    std::wstring_view fileType;                        // as designed
    std::span<const std::string_view> propertySheets;  // "Class[n]=Caption,Icon"
    bool activateXPThemes;
};

struct FileClassesSettings {
    bool strongRegistration;
    // OnRegisterFileClass of the items: unassigned.
};

enum class ComponentKind { PropSheetExt, FileClasses };

struct ComponentLayout {
    std::string_view name;
    ComponentKind kind;
    const HandlerSettings* handler = nullptr;
    const FileClassesSettings* fileClasses = nullptr;
};

// Module instances live per thread, as the module is designed: that is how
// the server makes them, so no field says it.
struct ModuleLayout {
    std::string_view onCreate;
    std::span<const ComponentLayout> components;  // in creation order
};

extern const ModuleLayout kModule1;

}  // namespace zmi::module
