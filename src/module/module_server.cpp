#include "module/module_server.h"

#include "module/handler_object.h"
#include "module/registry_rows.h"
#include "shell/shell_classes.h"
#include "win/activation_context.h"
#include "win/com/class_factory.h"
#include "win/com/com_strings.h"
#include "win/com/guard.h"
#include "win/com/text.h"
#include "win/handles.h"
#include "win/text.h"
#include "win/version.h"

#include <olectl.h>
#include <shlobj.h>

#include <optional>
#include <vector>

namespace zmi::module {
namespace {

using win::com::FactoryInfo;

TSxModule1& NewModuleInstance() {
    return static_cast<TSxModule1&>(win::com::AddModuleInstance(std::make_unique<TSxModule1>()));
}

// The library's file as registration names it.
struct ServerFile {
    std::wstring path;  // as registered: the short form when the long one has a space
    std::wstring name;  // the file name without folder and extension
};

ServerFile ThisServerFile() {
    const std::wstring full = win::com::ModuleFileName(win::ThisModule());
    ServerFile file;
    file.path = full;
    if (full.find(L' ') != std::wstring::npos) {
        const DWORD need = ::GetShortPathNameW(full.c_str(), nullptr, 0);
        if (need != 0) {
            std::wstring shorter(need, L'\0');
            const DWORD got = ::GetShortPathNameW(full.c_str(), shorter.data(), need);
            if (got != 0 && got < need) {
                shorter.resize(got);
                file.path = shorter;
            }
        }
    }
    const auto slash = full.find_last_of(L"\\/:");
    std::wstring name = full.substr(slash == std::wstring::npos ? 0 : slash + 1);
    if (const auto dot = name.rfind(L'.'); dot != std::wstring::npos) name.resize(dot);
    file.name = name;
    return file;
}

std::wstring ClassIdText(const CLSID& clsid) {
    wchar_t text[40] = {};
    ::StringFromGUID2(clsid, text, 40);
    return text;
}

Tokens ComClassTokens(const FactoryInfo& factory, const ServerFile& server) {
    return {{L"clsid", ClassIdText(factory.clsid)},
            {L"progid", server.name + L"." + factory.className},
            {L"server", server.path},
            {L"threading", factory.threadingModel},
            {L"description", factory.description}};
}

Tokens HandlerTokens(const TSxShellPropSheetExt& handler, const std::wstring& className) {
    return {{L"clsid", std::wstring(handler.Settings.clsid)},
            {L"class", className},
            {L"handler", std::wstring(handler.Settings.extensionName)}};
}

// The file classes a handler registers under: its file class component's
// items, or its own file type when it has none.
template <typename Each>
void ForEachFileClass(TSxShellPropSheetExt& handler, Each each) {
    if (handler.FileClasses && !handler.FileClasses->FileClasses.empty()) {
        for (TSxFileClassItem& item : handler.FileClasses->FileClasses) {
            each(&item);
        }
    } else {
        each(nullptr);
    }
}

std::wstring ClassToRegisterUnder(TSxShellPropSheetExt& handler, TSxFileClassItem* item) {
    const std::wstring name = item ? item->EffectiveClassName() : handler.FileType;
    if (name.empty())
        throw ERegistryError(win::com::strings::SFileClassNotSpecifiedId, handler.Name);
    return name;
}

void NotifyAssociationsChanged(const TSxShellPropSheetExt& handler) {
    if (handler.Settings.refreshWhenRegistered)
        ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

TSxShellPropSheetExt& HandlerNamed(TSxModule1& module, const std::wstring& name) {
    TSxShellPropSheetExt* handler = module.FindHandler(name);
    if (!handler) throw std::logic_error("no handler component " + win::AnsiFromWide(name));
    return *handler;
}

void RegisterFactory(const win::com::RegistryWriter& registry, const FactoryInfo& factory,
                     const ServerFile& server) {
    const Tokens com = ComClassTokens(factory, server);
    WriteGroup(registry, RowGroup::ComClass, com, win::com::strings::SErrorCreatingRegistryEntryId);

    TSxShellPropSheetExt& handler = HandlerNamed(ThreadModule(), factory.className);
    Tokens described = com;
    described[L"description"] = std::wstring(handler.Settings.description);
    WriteRow(registry, ClassDescriptionRow(), described, win::com::strings::SRegistrationFailedId);

    // The file classes are bound here and nowhere else, where they are missing.
    ForEachFileClass(handler, [&](TSxFileClassItem* item) {
        if (item && !item->IsRegistered()) item->Register(registry);
        const std::wstring className = ClassToRegisterUnder(handler, item);
        handler.FileType = className;
        WriteGroup(registry, RowGroup::Handler, HandlerTokens(handler, className),
                   win::com::strings::SRegistrationFailedId);
    });
    NotifyAssociationsChanged(handler);
}

// The class factories as registration takes them: the property sheet
// handler's, and those of the glances.
struct Factories {
    std::vector<FactoryInfo> handlers;
    std::vector<FactoryInfo> glances;
};
Factories SplitFactories() {
    Factories split;
    for (FactoryInfo& factory : win::com::ClassFactories())
        (factory.kind == win::com::FactoryKind::Handler ? split.handlers : split.glances)
            .push_back(std::move(factory));
    return split;
}

// What each glance class registers beside its COM class and approval: its
// bindings under every file class and extension, and rows of its own.
struct GlanceRows {
    std::wstring_view className;
    RowGroup bindings;
    std::optional<RowGroup> own;
    // Vista's property system and preview pane, which Windows XP has not:
    // there the class and all of its rows stay out of the registry.
    bool sinceVista;
};
constexpr GlanceRows kGlanceRows[] = {
    {shell::kThumbnailClassName, RowGroup::ThumbnailBinding, std::nullopt, false},
    {shell::kInfoTipClassName, RowGroup::InfoTipBinding, std::nullopt, false},
    {shell::kPropertiesClassName, RowGroup::PropertiesBinding, std::nullopt, true},
    {shell::kPreviewClassName, RowGroup::PreviewBinding, RowGroup::PreviewClass, true},
};

const GlanceRows* GlanceRowsOf(const FactoryInfo& factory) {
    for (const GlanceRows& rows : kGlanceRows)
        if (factory.className == rows.className) return &rows;
    return nullptr;
}

bool HasPropertySystem() {
    return win::TheWindowsVersion().major >= 6;
}

// The AppID of the process the preview pane runs our preview in: the 32-bit
// library on 64-bit Windows gets a host of its own.
std::wstring PreviewHost() {
    using IsWow64 = BOOL(WINAPI*)(HANDLE, PBOOL);
    // Windows 2000 and XP before its second service pack lack the function
    // and load the library all the same.
    const auto isWow64 =
        win::SystemFunction<IsWow64>(::GetModuleHandleW(L"kernel32.dll"), "IsWow64Process");
    BOOL wow64 = FALSE;
    if (isWow64 && isWow64(::GetCurrentProcess(), &wow64) && wow64)
        return L"{534A1E02-D58F-44f0-B58B-36CBED287C7C}";
    return L"{6d2b5079-2f0b-48dd-ab7f-97cec514d30b}";
}

// The keys that bind a glance class to every file class and extension the
// handlers register under.
template <typename Each>
void ForEachBinding(const FactoryInfo& factory, Each each) {
    const GlanceRows* rows = GlanceRowsOf(factory);
    if (!rows) return;
    const RowGroup group = rows->bindings;
    const std::wstring clsid = ClassIdText(factory.clsid);
    TSxModule1& module = ThreadModule();
    for (const auto& component : module.Components) {
        auto* handler = dynamic_cast<TSxShellPropSheetExt*>(component.get());
        if (!handler) continue;
        ForEachFileClass(*handler, [&](TSxFileClassItem* item) {
            if (!item) return;
            each(group, Tokens{{L"clsid", clsid},
                               {L"class", ClassToRegisterUnder(*handler, item)},
                               {L"extension", item->Extension()}});
        });
        // Both handlers name the same file classes: once is enough.
        if (handler->FileClasses && !handler->FileClasses->FileClasses.empty()) break;
    }
}

// The placeholders of a glance class's own rows: its COM class's, and the
// preview host.
Tokens ShellClassTokens(const FactoryInfo& factory, const ServerFile& server) {
    Tokens tokens = ComClassTokens(factory, server);
    tokens[L"host"] = PreviewHost();
    return tokens;
}

void RegisterShellClass(const win::com::RegistryWriter& registry, const FactoryInfo& factory,
                        const ServerFile& server) {
    const GlanceRows* rows = GlanceRowsOf(factory);
    if (rows && rows->sinceVista && !HasPropertySystem()) return;
    const Tokens com = ShellClassTokens(factory, server);
    WriteGroup(registry, RowGroup::ComClass, com, win::com::strings::SErrorCreatingRegistryEntryId);
    WriteGroup(registry, RowGroup::ShellClass, com, win::com::strings::SRegistrationFailedId);
    if (rows && rows->own)
        WriteGroup(registry, *rows->own, com, win::com::strings::SRegistrationFailedId);
    ForEachBinding(factory, [&](RowGroup group, const Tokens& tokens) {
        WriteGroup(registry, group, tokens, win::com::strings::SRegistrationFailedId);
    });
}

// Removes whatever of ours it finds, whichever Windows this is: the library
// may have been registered under another version.
void UnregisterShellClass(const win::com::RegistryWriter& registry, const FactoryInfo& factory,
                          const ServerFile& server) {
    ForEachBinding(factory, [&](RowGroup group, const Tokens& tokens) {
        RemoveGroup(registry, group, tokens);
    });
    const Tokens com = ShellClassTokens(factory, server);
    if (const GlanceRows* rows = GlanceRowsOf(factory); rows && rows->own)
        RemoveGroup(registry, *rows->own, com);
    RemoveGroup(registry, RowGroup::ShellClass, com);
    RemoveGroup(registry, RowGroup::ComClass, com);
}

void UnregisterFactory(const win::com::RegistryWriter& registry, const FactoryInfo& factory,
                       const ServerFile& server) {
    RemoveGroup(registry, RowGroup::ComClass, ComClassTokens(factory, server));

    TSxShellPropSheetExt& handler = HandlerNamed(ThreadModule(), factory.className);
    ForEachFileClass(handler, [&](TSxFileClassItem* item) {
        const std::wstring className = ClassToRegisterUnder(handler, item);
        handler.FileType = className;
        RemoveGroup(registry, RowGroup::Handler, HandlerTokens(handler, className));
        if (item && win::com::RegistryKey::Open(HKEY_CLASSES_ROOT, className)) item->Unregister();
    });
    // The class stays, ours or another product's: files of the type may
    // still be there, and so may other programs' keys under it.
    NotifyAssociationsChanged(handler);
}

// A factory for the class, whose objects the Maker makes; apartment threaded,
// as per-thread module instances and the shell's own objects are.
template <typename Maker>
void AddFactory(win::com::FactoryKind kind, std::wstring_view clsid, std::wstring_view className,
                std::wstring_view description) {
    FactoryInfo info;
    if (FAILED(::CLSIDFromString(std::wstring(clsid).c_str(), &info.clsid))) return;
    info.className = className;
    info.description = description;
    info.threadingModel = L"Apartment";
    info.kind = kind;
    win::com::AddClassFactory(std::make_unique<win::com::ClassFactory<Maker>>(std::move(info)));
}

}  // namespace

std::wstring ServerPath() {
    return ThisServerFile().path;
}

TSxModule1& ThreadModule() {
    if (auto* newest = win::com::NewestModuleInstanceOfThisThread())
        return static_cast<TSxModule1&>(*newest);
    return NewModuleInstance();
}

TSxShellPropSheetExt& HandlerForNewObject(const std::wstring& className) {
    TSxShellPropSheetExt* handler = &HandlerNamed(ThreadModule(), className);
    // Two objects on one thread never share a component or its selection.
    if (handler->Serving) handler = &HandlerNamed(NewModuleInstance(), className);
    return *handler;
}

void LoadModule() {
    using win::com::FactoryKind;
    try {
        // The throw-away instance serves no object, so it never joins the
        // list; it goes with the call.
        const TSxModule1 module;
        for (const auto& component : module.Components) {
            const auto* handler = dynamic_cast<const TSxShellPropSheetExt*>(component.get());
            if (handler)
                AddFactory<HandlerObjectMaker>(FactoryKind::Handler, handler->Settings.clsid,
                                               win::WideFromAnsi(handler->Name),
                                               handler->Settings.description);
        }
        // The classes through which Explorer shows an archive at a glance,
        // served by the same factories, newest first after the handler's.
        AddFactory<shell::ThumbnailMaker>(FactoryKind::Glance, shell::kThumbnailClsid,
                                          shell::kThumbnailClassName, shell::kThumbnailDescription);
        AddFactory<shell::InfoTipMaker>(FactoryKind::Glance, shell::kInfoTipClsid,
                                        shell::kInfoTipClassName, shell::kInfoTipDescription);
        AddFactory<shell::PropertiesMaker>(FactoryKind::Glance, shell::kPropertiesClsid,
                                           shell::kPropertiesClassName,
                                           shell::kPropertiesDescription);
        AddFactory<shell::PreviewMaker>(FactoryKind::Glance, shell::kPreviewClsid,
                                        shell::kPreviewClassName, shell::kPreviewDescription);
    } catch (...) {
        // No request can have reached a factory yet: the start has not ended.
        win::com::FreeClassFactories();
        throw;
    }
}

void UnloadModule() {
    win::com::FreeModuleInstances();
    win::com::FreeClassFactories();
}

// E_UNEXPECTED for any failure but memory's, as the factories answer.
HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return win::com::Guarded([&] { return win::com::GetClassObject(clsid, riid, object); },
                             {.otherwise = E_UNEXPECTED});
}

HRESULT CanUnloadNow() {
    return win::com::CanUnloadNow() ? S_OK : S_FALSE;
}

// regsvr32 and the installer are told E_FAIL for any error, out of memory too.
HRESULT RegisterServer(const win::com::RegistryWriter& registry) {
    return win::com::Guarded(
        [&]() -> HRESULT {
            const auto [handlers, glances] = SplitFactories();
            // Without the handler's class (the library's start could not make its
            // factories) nothing would be registered: regsvr32 and installers
            // must hear of it.
            if (handlers.empty()) return SELFREG_E_CLASS;
            const ServerFile server = ThisServerFile();
            for (const FactoryInfo& factory : handlers) RegisterFactory(registry, factory, server);
            // The glance classes only once the handler's rows are all in place.
            for (const FactoryInfo& factory : glances)
                RegisterShellClass(registry, factory, server);
            return S_OK;
        },
        {.outOfMemory = E_FAIL});
}

HRESULT UnregisterServer(const win::com::RegistryWriter& registry) {
    return win::com::Guarded(
        [&] {
            const ServerFile server = ThisServerFile();
            const auto [handlers, glances] = SplitFactories();
            // The glances' keys first: the file classes' shellex keys they share
            // with the handler's go only once both are out of them.
            for (const FactoryInfo& factory : glances)
                UnregisterShellClass(registry, factory, server);
            for (const FactoryInfo& factory : handlers)
                UnregisterFactory(registry, factory, server);
        },
        {.outOfMemory = E_FAIL});
}

}  // namespace zmi::module
