/*
 * Looks up the activation context functions in kernel32 at run time, creates a context from a
 * module's manifest and makes it current until the scope ends. Two fields carry the state from
 * constructor to destructor: the context handle and the cookie of its activation. A step that
 * fails leaves its field at the empty value, and the destructor undoes just what was done. Windows
 * keeps active contexts on a stack for each thread, so a scope must end on the thread that began
 * it, with nested scopes ending first.
 */
#include "win/activation_context.h"

#include "win/handles.h"
#include "win/version.h"

// The linker's name for the start of the module this code is linked into.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace zmi::win {
namespace {

using CreateActCtxFn = HANDLE(WINAPI*)(const ACTCTXW*);
using ActivateActCtxFn = BOOL(WINAPI*)(HANDLE, ULONG_PTR*);
using DeactivateActCtxFn = BOOL(WINAPI*)(DWORD, ULONG_PTR);
using ReleaseActCtxFn = void(WINAPI*)(HANDLE);

HMODULE Kernel32() {
    return ::GetModuleHandleA("kernel32.dll");
}

}  // namespace

HMODULE ThisModule() {
    return reinterpret_cast<HMODULE>(&__ImageBase);
}

ActivationContextScope::ActivationContextScope(HMODULE module, bool enabled) {
    if (!enabled || !TheWindowsVersion().AtLeastXP()) return;
    const auto create = SystemFunction<CreateActCtxFn>(Kernel32(), "CreateActCtxW");
    const auto activate = SystemFunction<ActivateActCtxFn>(Kernel32(), "ActivateActCtx");
    // Nothing has been created yet, so both fields keep their empty values and the destructor has
    // nothing to undo.
    if (!create || !activate) return;

    ACTCTXW context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.hModule = module;
    context.lpResourceName = MAKEINTRESOURCEW(2);
    wchar_t path[MAX_PATH] = {};
    // Windows wants the module's file too, though the resource says it all.
    ::GetModuleFileNameW(module, path, MAX_PATH);
    context.lpSource = path;
    context_ = create(&context);
    if (context_ == INVALID_HANDLE_VALUE) return;
    // A context that was created but not activated keeps its handle, so the destructor still
    // releases it while active() answers false.
    if (!activate(context_, &cookie_)) cookie_ = 0;
}

ActivationContextScope::~ActivationContextScope() {
    // Deactivation comes before release: the cookie takes the context off the thread's stack, then
    // the handle's own reference goes.
    if (cookie_)
        if (const auto deactivate =
                SystemFunction<DeactivateActCtxFn>(Kernel32(), "DeactivateActCtx"))
            deactivate(0, cookie_);
    if (context_ != INVALID_HANDLE_VALUE)
        if (const auto release = SystemFunction<ReleaseActCtxFn>(Kernel32(), "ReleaseActCtx"))
            release(context_);
}

}  // namespace zmi::win
