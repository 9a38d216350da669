#include "shell/archive_access.h"
#include "shell/archive_text.h"
#include "shell/glance_object.h"
#include "shell/shell_classes.h"
#include "win/com/com_object.h"
#include "win/com/guard.h"
#include "win/com/interfaces.h"
#include "win/text.h"

#include <objbase.h>
#include <propidl.h>
#include <propsys.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace zmi::shell {
namespace {

// The system's own properties, written out here rather than taken from
// propkey.h, whose keys need a GUID definition of their own in each module:
// the summary information set's Title, Keywords (Explorer's "Tags") and
// Comment. Windows knows them all, so no schema is registered, and Windows
// Search indexes them.
constexpr GUID kSummaryInformation = {
    0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
constexpr PROPERTYKEY kTitle{kSummaryInformation, 2};
constexpr PROPERTYKEY kKeywords{kSummaryInformation, 5};
constexpr PROPERTYKEY kComment{kSummaryInformation, 6};

bool SameKey(const PROPERTYKEY& a, const PROPERTYKEY& b) {
    return a.pid == b.pid && ::IsEqualGUID(a.fmtid, b.fmtid);
}

// One property's value: a text, or a vector of texts.
struct Property {
    PROPERTYKEY key;
    std::variant<std::wstring, std::vector<std::wstring>> value;
};

// What the store holds of an archive: texts of its table only, converted
// from the ANSI code page as the info tip converts them.
std::vector<Property> TableProperties(const TMapInfo& table) {
    std::vector<Property> properties;
    // As the page shows it: a first map without a display name shows an
    // empty label, so there is no title to give.
    if (table.Count > 0 && !table.Maps[0].LongName.empty())
        properties.push_back({kTitle, win::WideFromAnsi(table.Maps[0].LongName)});
    // Each name once, so that Tags reads as a list of the archive's maps (at
    // most TMapInfo::kSlots of them, two names each).
    std::vector<std::wstring> keywords;
    std::unordered_set<std::string> seen;
    const auto add = [&](const std::string& name) {
        if (name.empty() || !seen.insert(name).second) return;
        keywords.push_back(win::WideFromAnsi(name));
    };
    for (int i = 0; i < table.Count; ++i) {
        const TMapInfoRecord& map = table.Maps[static_cast<std::size_t>(i)];
        add(map.MapName);
        add(map.LongName);
    }
    if (!keywords.empty()) properties.push_back({kKeywords, std::move(keywords)});
    // The tip's lines, with the line ends of Windows' own edit boxes, which
    // the Details pane shows a comment in.
    std::wstring comment;
    for (const wchar_t c : SummaryText(table)) {
        if (c == L'\n') comment += L'\r';
        comment += c;
    }
    properties.push_back({kComment, std::move(comment)});
    return properties;
}

// The properties of the archive in the stream; none of a file that cannot be
// read, which Initialize still takes, so that neither Explorer nor the
// indexer tries it again and again. Only running out of memory is thrown on.
std::vector<Property> StreamProperties(IStream* stream) {
    try {
        return TableProperties(*ReadTable(StreamAccess(stream)));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return {};
    }
}

// Memory of the task allocator, freed with the holder unless handed over.
struct TaskMemFree {
    void operator()(void* p) const { ::CoTaskMemFree(p); }
};
template <typename T>
using TaskMem = std::unique_ptr<T, TaskMemFree>;

TaskMem<wchar_t> TaskCopy(const std::wstring& text) {
    TaskMem<wchar_t> copy(
        static_cast<wchar_t*>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t))));
    if (!copy) throw std::bad_alloc();
    std::copy_n(text.c_str(), text.size() + 1, copy.get());
    return copy;
}

// The value as the caller frees it with PropVariantClear. The vector is built
// here: Wine's InitPropVariantFromStringVector ends the process.
void ToPropVariant(const Property& property, PROPVARIANT* value) {
    if (const auto* text = std::get_if<std::wstring>(&property.value)) {
        value->pwszVal = TaskCopy(*text).release();
        value->vt = VT_LPWSTR;
        return;
    }
    const auto& texts = std::get<std::vector<std::wstring>>(property.value);
    std::vector<TaskMem<wchar_t>> copies;
    copies.reserve(texts.size());
    for (const std::wstring& text : texts) copies.push_back(TaskCopy(text));
    TaskMem<LPWSTR> elements(
        static_cast<LPWSTR*>(::CoTaskMemAlloc(copies.size() * sizeof(LPWSTR))));
    if (!elements) throw std::bad_alloc();
    for (std::size_t i = 0; i < copies.size(); ++i) elements.get()[i] = copies[i].release();
    value->calpwstr.cElems = static_cast<ULONG>(texts.size());
    value->calpwstr.pElems = elements.release();
    value->vt = VT_VECTOR | VT_LPWSTR;
}

// The store Explorer's Details view and pane and Windows Search read an
// archive's maps from. It is handed a stream once, reads the table from it
// at once and keeps only the texts; it holds no reference on the stream.
class PropertyStoreObject final : public win::com::RefCounted,
                                  public IPropertyStore,
                                  public IInitializeWithStream,
                                  public IPropertyStoreCapabilities {
public:
    explicit PropertyStoreObject(const CLSID&) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        static const QITAB kInterfaces[] = {
            QITABENT(PropertyStoreObject, IPropertyStore),
            QITABENT(PropertyStoreObject, IInitializeWithStream),
            QITABENT(PropertyStoreObject, IPropertyStoreCapabilities),
            {},
        };
        return win::com::FindInterface(this, kInterfaces, riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return DropReference(); }

    // IInitializeWithStream
    HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, DWORD) override {
        if (!stream) return E_INVALIDARG;
        if (initialized_) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
        return win::com::Guarded([&] {
            properties_ = StreamProperties(stream);
            initialized_ = true;
        });
    }

    // IPropertyStore
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<DWORD>(properties_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD index, PROPERTYKEY* key) override {
        if (!key) return E_POINTER;
        *key = {};
        if (index >= properties_.size()) return E_INVALIDARG;
        *key = properties_[index].key;
        return S_OK;
    }
    // A key the store does not hold has no value: VT_EMPTY, and S_OK.
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
        if (!value) return E_POINTER;
        PropVariantInit(value);
        return win::com::Guarded([&] {
            const auto found =
                std::find_if(properties_.begin(), properties_.end(),
                             [&key](const Property& p) { return SameKey(p.key, key); });
            if (found != properties_.end()) ToPropVariant(*found, value);
        });
    }
    // Read-only: the values come from the archive's map descriptions, which
    // the store never writes.
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override {
        return STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE Commit() override { return STG_E_ACCESSDENIED; }

    // IPropertyStoreCapabilities
    HRESULT STDMETHODCALLTYPE IsPropertyWritable(REFPROPERTYKEY) override { return S_FALSE; }

private:
    bool initialized_ = false;
    std::vector<Property> properties_;
};

}  // namespace

HRESULT MakeProperties(const win::com::FactoryInfo& info, IUnknown* outer, REFIID riid,
                       void** object) {
    return MakeGlance<PropertyStoreObject>(info, outer, riid, object);
}

}  // namespace zmi::shell
