// How our COM objects answer QueryInterface: from a table in the shell's own
// form (QITAB, its rows written with QITABENT and QITABENTMULTI, ended by a
// row of zeros), whose first row answers IUnknown too. The search is ours:
// shlwapi's QISearch takes the same table, but Windows XP exports it by
// ordinal only, and the library imports nothing by a name that XP lacks.
#pragma once

#include <shlwapi.h>
#include <unknwn.h>
#include <windows.h>

namespace zmi::win::com {

// The interface `riid` of `self` (the object the table's offsets are of), with
// a reference for the caller; E_NOINTERFACE and a null pointer for any other.
inline HRESULT FindInterface(void* self, const QITAB* table, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    const QITAB* found = ::IsEqualIID(riid, IID_IUnknown) ? table : nullptr;
    for (const QITAB* row = table; !found && row->piid; ++row)
        if (::IsEqualIID(riid, *row->piid)) found = row;
    if (!found || !found->piid) return E_NOINTERFACE;
    auto* unknown = reinterpret_cast<IUnknown*>(static_cast<char*>(self) + found->dwOffset);
    unknown->AddRef();
    *object = unknown;
    return S_OK;
}

}  // namespace zmi::win::com
