// properties_test ARCHIVE: reads an archive's properties the way Explorer's
// Details view and the search indexer do, and prints one JSON line of what it
// got. Paths may carry "%uXXXX" for characters that a command line under Wine
// would not keep.
//
// The property handler's class id comes from the system's list of property
// handlers by the file's extension (in the registry view of this program's
// architecture, as for Explorer of that architecture); the handler is created
// with CoCreateInstance, initialised with a stream on the file and asked for
// every property it has, for one it has not, and to be written to. The line
// ends with "canUnloadNow", the library's own answer once everything it
// handed out has been released.
#include "probe_support.h"

#include <windows.h>

#include <objbase.h>
#include <propidl.h>
#include <propsys.h>
#include <shlwapi.h>

#include <cstdio>
#include <string>

namespace {

using namespace zmi::probe;

// A value handed out, cleared at the end of its scope.
struct Value {
    PROPVARIANT v;
    Value() { PropVariantInit(&v); }
    ~Value() { ::PropVariantClear(&v); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
};

// "{fmtid},pid", as the property system writes a key.
std::string KeyText(const PROPERTYKEY& key) {
    return Quote(GuidText(key.fmtid) + L"," + std::to_wstring(key.pid));
}

// A value as JSON: its type, and its text or texts where it has them.
std::string DescribeValue(const PROPVARIANT& v) {
    std::string s = "{\"vt\": " + std::to_string(v.vt);
    if (v.vt == VT_LPWSTR) {
        s += ", \"value\": " + (v.pwszVal ? Quote(v.pwszVal) : std::string("null"));
    } else if (v.vt == (VT_VECTOR | VT_LPWSTR)) {
        s += ", \"value\": [";
        for (ULONG i = 0; i < v.calpwstr.cElems; ++i) {
            const wchar_t* element = v.calpwstr.pElems[i];
            s += (i ? ", " : "") + (element ? Quote(element) : std::string("null"));
        }
        s += "]";
    }
    return s + "}";
}

std::string Store(IStream* stream, const CLSID& clsid) {
    Ptr<IInitializeWithStream> init;
    HRESULT hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER,
                                    __uuidof(IInitializeWithStream), init.out());
    std::string s = "\"create\": " + Hex(hr);
    if (FAILED(hr)) return s;
    Ptr<IUnknown> outer;
    init->QueryInterface(IID_IUnknown, outer.out());
    s += ", \"aggregate\": " + Hex(Aggregate(clsid, outer.get()));
    hr = init->Initialize(stream, STGM_READ);
    s += ", \"initialize\": " + Hex(hr);
    s += ", \"again\": " + Hex(init->Initialize(stream, STGM_READ));
    Ptr<IPropertyStore> store;
    hr = init->QueryInterface(__uuidof(IPropertyStore), store.out());
    if (FAILED(hr)) return s + ", \"store\": " + Hex(hr);
    DWORD count = 0;
    hr = store->GetCount(&count);
    s += ", \"getCount\": " + Hex(hr) + ", \"count\": " + std::to_string(count);
    Ptr<IPropertyStoreCapabilities> capabilities;
    hr = init->QueryInterface(__uuidof(IPropertyStoreCapabilities), capabilities.out());
    s += ", \"capabilities\": " + Hex(hr);
    s += ", \"properties\": [";
    for (DWORD i = 0; i < count; ++i) {
        PROPERTYKEY key{};
        hr = store->GetAt(i, &key);
        s += std::string(i ? ", " : "") + "{\"getAt\": " + Hex(hr) + ", \"key\": " + KeyText(key);
        Value value;
        hr = store->GetValue(key, &value.v);
        s += ", \"getValue\": " + Hex(hr) + ", \"value\": " + DescribeValue(value.v);
        if (capabilities) s += ", \"writable\": " + Hex(capabilities->IsPropertyWritable(key));
        s += ", \"setValue\": " + Hex(store->SetValue(key, value.v)) + "}";
    }
    s += "]";
    PROPERTYKEY beyond{};
    s += ", \"beyond\": " + Hex(store->GetAt(count, &beyond));
    // System.Author: a key of the same set that the store never has.
    const PROPERTYKEY author = {
        {0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}}, 4};
    Value missing;
    hr = store->GetValue(author, &missing.v);
    s += ", \"missing\": {\"getValue\": " + Hex(hr) + ", \"value\": " + DescribeValue(missing.v);
    if (capabilities) s += ", \"writable\": " + Hex(capabilities->IsPropertyWritable(author));
    PROPVARIANT text;
    PropVariantInit(&text);
    text.vt = VT_LPWSTR;
    text.pwszVal = const_cast<wchar_t*>(L"written");
    s += ", \"setValue\": " + Hex(store->SetValue(author, text)) + "}";
    s += ", \"commit\": " + Hex(store->Commit());
    return s;
}

std::string Properties(const std::wstring& path) {
    const std::wstring extension = ::PathFindExtensionW(path.c_str());
    const std::wstring handler = PropertyHandler(extension);
    std::string s = "\"handler\": " + (handler.empty() ? std::string("null") : Quote(handler));
    CLSID clsid{};
    if (handler.empty() || FAILED(::CLSIDFromString(handler.c_str(), &clsid))) return s;
    {
        Ptr<IStream> stream;
        const HRESULT hr = OpenStream(path, stream);
        if (FAILED(hr)) return s + ", \"stream\": " + Hex(hr);
        s += ", " + Store(stream.get(), clsid);
        s += ", \"streamHeld\": " + std::to_string(OthersOn(stream.get()));
    }
    // Asked before COM ends, which would let the library go.
    return s + ", \"canUnloadNow\": " + CanUnloadNow(Library(clsid));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::string line = Properties(Unescaped(argv[1]));
    std::printf("{%s}\n", line.c_str());
    std::fflush(stdout);
    ::CoUninitialize();
    return 0;
}
