#include "mapinfo/thumbnail.h"
#include "shell/archive_access.h"
#include "shell/glance_object.h"
#include "shell/shell_classes.h"
#include "shell/thumbnail_picture.h"
#include "win/com/com_object.h"
#include "win/com/guard.h"
#include "win/com/interfaces.h"

#include <shlobj.h>
#include <thumbcache.h>

#include <algorithm>
#include <memory>

namespace zmi::shell {
namespace {

// A caller may ask for any size: a larger one is cut to the largest before
// anything is allocated.
LONG Clamped(LONG side) {
    return std::min<LONG>(side, thumbnail::kLargest);
}

// The object Explorer asks for an archive's picture: through a stream on Vista
// and later (IInitializeWithStream, IThumbnailProvider), through the path on
// Windows XP (IPersistFile, IExtractImage). Either way it is given one
// archive, once.
class ThumbnailObject final : public win::com::RefCounted,
                              public IThumbnailProvider,
                              public StreamArchive,
                              public IExtractImage,
                              public LoadOnlyFile {
public:
    explicit ThumbnailObject(const CLSID& clsid) : LoadOnlyFile(clsid) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        static const QITAB kInterfaces[] = {
            QITABENT(ThumbnailObject, IThumbnailProvider),
            QITABENT(ThumbnailObject, IInitializeWithStream),
            QITABENT(ThumbnailObject, IExtractImage),
            QITABENT(ThumbnailObject, IPersistFile),
            QITABENTMULTI(ThumbnailObject, IPersist, IPersistFile),
            {},
        };
        return win::com::FindInterface(this, kInterfaces, riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return DropReference(); }

    // IThumbnailProvider: cx bounds a square; the picture fills its width at 4:3.
    HRESULT STDMETHODCALLTYPE GetThumbnail(UINT cx, HBITMAP* bitmap,
                                           WTS_ALPHATYPE* alpha) override {
        if (!bitmap || !alpha) return E_POINTER;
        *bitmap = nullptr;
        *alpha = WTSAT_UNKNOWN;
        if (cx == 0) return E_INVALIDARG;
        const int width = static_cast<int>(std::min<UINT>(cx, thumbnail::kLargest));
        return win::com::Guarded([&] {
            const std::optional<picture::Image> image = Picture({width, width});
            if (!image) return E_FAIL;
            win::Bitmap made = ThumbnailBitmap(*image);
            *alpha = image->hasAlpha ? WTSAT_ARGB : WTSAT_RGB;
            *bitmap = made.release();
            return S_OK;
        });
    }

    // IExtractImage: the size is asked for first, the picture after.
    HRESULT STDMETHODCALLTYPE GetLocation(LPWSTR path, DWORD room, DWORD*, const SIZE* size, DWORD,
                                          DWORD*) override {
        if (!size) return E_POINTER;
        if (path && room > 0) {
            const std::size_t n = std::min<std::size_t>(path_.size(), room - 1);
            std::copy_n(path_.data(), n, path);
            path[n] = L'\0';
        }
        size_ = {Clamped(size->cx), Clamped(size->cy)};
        // Made when asked for, on the caller's thread: never in the background.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Extract(HBITMAP* bitmap) override {
        if (!bitmap) return E_POINTER;
        *bitmap = nullptr;
        if (size_.cx <= 0 || size_.cy <= 0) return E_UNEXPECTED;
        return win::com::Guarded([&] {
            const std::optional<picture::Image> image =
                Picture({static_cast<int>(size_.cx), static_cast<int>(size_.cy)});
            if (!image) return E_FAIL;
            // XP's thumbnail view draws the bitmap as it is, alpha or not, so
            // a transparent picture is laid on the window's colour here.
            win::Bitmap made = ThumbnailBitmap(*image, ::GetSysColor(COLOR_WINDOW));
            *bitmap = made.release();
            return S_OK;
        });
    }

    // IPersistFile: only loading (the rest is LoadOnlyFile's).
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR name, DWORD) override {
        if (!name) return E_INVALIDARG;
        if (access_) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
        return win::com::Guarded([&] {
            path_ = name;
            access_ = FileAccess(path_);
        });
    }

private:
    // Read afresh each time: Explorer asks once per size, and an archive
    // read once need not stay open between.
    std::optional<picture::Image> Picture(picture::Size box) const {
        if (!access_) return std::nullopt;
        return thumbnail::Make(*ReadTable(access_), box);
    }

    std::wstring path_;
    SIZE size_{};
};

}  // namespace

HRESULT MakeThumbnail(const win::com::FactoryInfo& info, IUnknown* outer, REFIID riid,
                      void** object) {
    return MakeGlance<ThumbnailObject>(info, outer, riid, object);
}

}  // namespace zmi::shell
