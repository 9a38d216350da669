// File class registration: binds extensions to file classes where they are
// not bound yet, and names the classes a handler registers under. Only
// registration binds them, through the registry it is given: a module
// instance holds the names and writes nothing.
#pragma once

#include "module/component.h"
#include "module/module_layout.h"
#include "win/com/registry.h"

#include <array>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace zmi::module {

class TSxFileClasses;

class TSxFileClassItem {
public:
    explicit TSxFileClassItem(TSxFileClasses& collection) : collection_(collection) {}
    virtual ~TSxFileClassItem() = default;
    TSxFileClassItem(const TSxFileClassItem&) = delete;
    TSxFileClassItem& operator=(const TSxFileClassItem&) = delete;

    enum Verb { Open, Print, Explore, Find, OpenAs, Properties, kVerbs };

    std::wstring ExtensionName;  // "IWD" and ".IWD" name the same extension
    std::wstring FileClassName;
    std::array<std::wstring, kVerbs> ShellCommands;                   // command lines, empty: none
    std::vector<std::pair<std::wstring, std::wstring>> FurtherVerbs;  // verb, command line
    std::wstring Description;
    std::wstring DefaultIcon;
    // OnRegisterFileClass: unassigned.

    // The extension without its dot.
    std::wstring Extension() const;
    // The class the extension is bound to when it names one (at most 255
    // characters), else FileClassName; always FileClassName with strong registration.
    std::wstring EffectiveClassName() const;

    virtual void Register(const win::com::RegistryWriter& registry);
    virtual void Unregister();
    virtual bool IsRegistered() const;

private:
    TSxFileClasses& collection_;
};

class TSxFileClasses final : public Component {
public:
    explicit TSxFileClasses(const ComponentLayout& layout)
        : Component(layout.name), StrongRegistration(layout.fileClasses->strongRegistration) {}

    bool StrongRegistration;
    // The collection; its items keep their places when more are added.
    std::deque<TSxFileClassItem> FileClasses;

    TSxFileClassItem& Add() { return FileClasses.emplace_back(*this); }
};

}  // namespace zmi::module
