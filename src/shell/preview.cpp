// The preview pane came with Vista, whose shell is Internet Explorer 7's:
// MinGW-w64 declares the pane's visuals only for that, so this file asks for it.
#undef _WIN32_IE
#define _WIN32_IE 0x0700

#include "shell/archive_access.h"
#include "shell/glance_object.h"
#include "shell/preview_pane.h"
#include "shell/shell_classes.h"
#include "win/com/com_object.h"
#include "win/com/com_ptr.h"
#include "win/com/guard.h"
#include "win/com/interfaces.h"
#include "win/text.h"

#include <ocidl.h>
#include <oleidl.h>
#include <propsys.h>
#include <shobjidl.h>

#include <exception>
#include <memory>
#include <new>

namespace zmi::shell {
namespace {

// The object the preview pane's host hands an archive to, through its
// stream: Initialize, then SetWindow and DoPreview, SetRect whenever the
// pane changes size, Unload before the next file. It draws on the host's
// thread, in the host's window, and reads the archive there too.
class PreviewObject final : public win::com::RefCounted,
                            public IPreviewHandler,
                            public StreamArchive,
                            public IObjectWithSite,
                            public IOleWindow,
                            public IPreviewHandlerVisuals {
public:
    explicit PreviewObject(const CLSID&) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        static const QITAB kInterfaces[] = {
            QITABENT(PreviewObject, IPreviewHandler),
            QITABENT(PreviewObject, IInitializeWithStream),
            QITABENT(PreviewObject, IObjectWithSite),
            QITABENT(PreviewObject, IOleWindow),
            QITABENT(PreviewObject, IPreviewHandlerVisuals),
            {},
        };
        return win::com::FindInterface(this, kInterfaces, riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return DropReference(); }

    // IPreviewHandler
    HRESULT STDMETHODCALLTYPE SetWindow(HWND parent, const RECT* rect) override {
        // Without a parent the pane would become a window of the desktop's.
        if (!parent || !rect) return E_INVALIDARG;
        return win::com::Guarded([&] {
            parent_ = parent;
            rect_ = *rect;
            if (PreviewPane* pane = Pane()) pane->Move(parent_, rect_);
        });
    }
    HRESULT STDMETHODCALLTYPE SetRect(const RECT* rect) override {
        if (!rect) return E_INVALIDARG;
        return win::com::Guarded([&] {
            rect_ = *rect;
            if (PreviewPane* pane = Pane()) pane->Move(parent_, rect_);
        });
    }
    HRESULT STDMETHODCALLTYPE DoPreview() override {
        if (!access_ || !parent_) return E_UNEXPECTED;
        if (Pane()) return S_OK;
        return win::com::Guarded([&] {
            auto pane = std::make_unique<PreviewPane>(parent_, rect_, visuals_);
            // What the page would say of a file it cannot read, in the pane
            // instead of a box: the host may be showing a folder of them.
            try {
                pane->ShowMaps(ReadTable(access_));
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                pane->ShowMessage(win::WideFromAnsi(win::ErrorText(e.what())));
            }
            pane_ = std::move(pane);
        });
    }
    // The windows, the table with its pictures and the stream go; the site,
    // the window and the visuals are the host's and stay for the next file.
    HRESULT STDMETHODCALLTYPE Unload() override {
        pane_.reset();
        access_ = {};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFocus() override {
        PreviewPane* const pane = Pane();
        if (!pane) return S_FALSE;
        pane->Focus();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryFocus(HWND* focused) override {
        if (!focused) return E_INVALIDARG;
        *focused = ::GetFocus();
        return *focused ? S_OK : E_FAIL;
    }
    // Keys the list moves by are dispatched as they are; the rest are the
    // frame's (Tab out of the pane among them).
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* message) override {
        if (!message) return E_INVALIDARG;
        if (const PreviewPane* pane = Pane(); pane && pane->Handles(*message)) return S_FALSE;
        return frame_ ? frame_->TranslateAccelerator(message) : S_FALSE;
    }

    // IObjectWithSite: the frame is asked of the site once, and let go with it.
    HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) override {
        frame_.Reset();
        site_ = win::com::ComPtr<IUnknown>(site);
        if (site_) {
            void* frame = nullptr;
            if (SUCCEEDED(site_->QueryInterface(__uuidof(IPreviewHandlerFrame), &frame)))
                frame_ = win::com::ComPtr<IPreviewHandlerFrame>::Attach(
                    static_cast<IPreviewHandlerFrame*>(frame));
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSite(REFIID riid, void** site) override {
        if (!site) return E_POINTER;
        *site = nullptr;
        return site_ ? site_->QueryInterface(riid, site) : E_FAIL;
    }

    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (!window) return E_INVALIDARG;
        const PreviewPane* const pane = Pane();
        *window = pane ? pane->window() : parent_;
        return *window ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IPreviewHandlerVisuals: may come before DoPreview or while the pane shows.
    HRESULT STDMETHODCALLTYPE SetBackgroundColor(COLORREF color) override {
        return win::com::Guarded([&] {
            visuals_.background = color;
            if (PreviewPane* pane = Pane()) pane->Apply(visuals_);
        });
    }
    HRESULT STDMETHODCALLTYPE SetFont(const LOGFONTW* font) override {
        if (!font) return E_INVALIDARG;
        return win::com::Guarded([&] {
            visuals_.font = *font;
            if (PreviewPane* pane = Pane()) pane->Apply(visuals_);
        });
    }
    HRESULT STDMETHODCALLTYPE SetTextColor(COLORREF color) override {
        return win::com::Guarded([&] {
            visuals_.text = color;
            if (PreviewPane* pane = Pane()) pane->Apply(visuals_);
        });
    }

private:
    // The pane, unless the host has destroyed its window (or the window it is
    // in) before Unload: then it is let go of, and DoPreview makes another.
    PreviewPane* Pane() {
        if (pane_ && !pane_->window()) pane_.reset();
        return pane_.get();
    }

    HWND parent_ = nullptr;
    RECT rect_{};
    PaneVisuals visuals_;
    win::com::ComPtr<IUnknown> site_;
    win::com::ComPtr<IPreviewHandlerFrame> frame_;
    // Destroyed first: its windows are the host window's children.
    std::unique_ptr<PreviewPane> pane_;
};

}  // namespace

HRESULT MakePreview(const win::com::FactoryInfo& info, IUnknown* outer, REFIID riid,
                    void** object) {
    return MakeGlance<PreviewObject>(info, outer, riid, object);
}

}  // namespace zmi::shell
