// JPEG through Windows' own decoders: the Windows Imaging Component where it
// is installed (Windows XP may lack it), else the OLE picture loader, which
// every version has. The factory comes from COM rather than from an export,
// so the library imports nothing that Windows XP lacks.
#include "picture/formats.h"
#include "picture/picture.h"
#include "win/com/com_ptr.h"
#include "win/dib.h"
#include "win/handles.h"

#include <objbase.h>
#include <ocidl.h>
#include <olectl.h>
#include <wincodec.h>
#include <windows.h>

#include <cstring>

namespace zmi::picture {
namespace {

// The caller's COM apartment serves: the shell's threads (Explorer's, the
// thumbnail host's, a property sheet's) have one already. A thread that has
// none, as the tool's workers and its main thread have none, gets one here
// and keeps it until the thread ends, instead of one made and torn down again
// for every picture; nothing else on such a thread uses COM. A thread already
// in the other model serves as it is.
void UseApartment() {
    const HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE: the thread already had an apartment; undo the count this call added.
    if (result == S_FALSE) ::CoUninitialize();
}

struct GlobalTraits {
    static HGLOBAL invalid() { return nullptr; }
    static void close(HGLOBAL h) { ::GlobalFree(h); }
};
using GlobalMemory = win::UniqueHandle<HGLOBAL, GlobalTraits>;

// A JPEG has no alpha; whatever the decoder left in the fourth byte.
void MakeOpaque(Image& image) {
    for (std::uint32_t& p : image.pixels) p |= 0xFF000000u;
    image.hasAlpha = false;
}

std::optional<Image> DecodeWithWic(std::span<const std::uint8_t> bytes) {
    win::com::ComPtr<IWICImagingFactory> factory;
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(factory.Put()))))
        return std::nullopt;
    win::com::ComPtr<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.Put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                            static_cast<DWORD>(bytes.size()))))
        return std::nullopt;
    win::com::ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, decoder.Put())) ||
        FAILED(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand)))
        return std::nullopt;
    win::com::ComPtr<IWICBitmapFrameDecode> frame;
    UINT width = 0, height = 0;
    if (FAILED(decoder->GetFrame(0, frame.Put())) || FAILED(frame->GetSize(&width, &height)) ||
        !detail::SideFits(width) || !detail::SideFits(height))
        return std::nullopt;
    win::com::ComPtr<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.Put())) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return std::nullopt;
    Image image = detail::Blank({static_cast<int>(width), static_cast<int>(height)});
    const UINT stride = width * 4;
    const std::size_t pixelBytes = image.pixels.size() * sizeof image.pixels[0];
    if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(pixelBytes),
                                     reinterpret_cast<BYTE*>(image.pixels.data()))))
        return std::nullopt;
    MakeOpaque(image);
    return image;
}

// `size` in pixels, from the header: the loader gives its own in hundredths
// of a millimetre.
std::optional<Image> DecodeWithOle(std::span<const std::uint8_t> bytes, Size size) {
    GlobalMemory memory(::GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
    if (!memory) return std::nullopt;
    void* copy = ::GlobalLock(memory.get());
    if (!copy) return std::nullopt;
    std::memcpy(copy, bytes.data(), bytes.size());
    ::GlobalUnlock(memory.get());
    // FALSE: the stream does not free the memory; `memory` does.
    win::com::ComPtr<IStream> stream;
    if (FAILED(::CreateStreamOnHGlobal(memory.get(), FALSE, stream.Put()))) return std::nullopt;
    win::com::ComPtr<IPicture> picture;
    if (FAILED(::OleLoadPicture(stream.Get(), static_cast<LONG>(bytes.size()), FALSE, IID_IPicture,
                                reinterpret_cast<void**>(picture.Put()))))
        return std::nullopt;
    OLE_XSIZE_HIMETRIC extentX = 0;
    OLE_YSIZE_HIMETRIC extentY = 0;
    if (FAILED(picture->get_Width(&extentX)) || FAILED(picture->get_Height(&extentY)))
        return std::nullopt;

    // Its size checked before the bitmap is made.
    Image image = detail::Blank(size);
    void* bits = nullptr;
    win::Bitmap bitmap = win::TopDownDib(size.width, size.height, &bits);
    win::MemoryDC dc(nullptr);
    if (!bitmap || !bits || !dc.get()) return std::nullopt;
    {
        win::Selection selected(dc.get(), bitmap.get());
        // The picture's source rectangle runs bottom-up in its own units.
        if (FAILED(picture->Render(dc.get(), 0, 0, size.width, size.height, 0, extentY, extentX,
                                   -extentY, nullptr)))
            return std::nullopt;
        ::GdiFlush();
    }
    std::memcpy(image.pixels.data(), bits, image.pixels.size() * sizeof image.pixels[0]);
    MakeOpaque(image);
    return image;
}

}  // namespace

std::optional<Image> DecodeJpeg(std::span<const std::uint8_t> bytes, Size size, Size) {
    UseApartment();
    if (auto image = DecodeWithWic(bytes)) return image;
    return DecodeWithOle(bytes, size);
}

}  // namespace zmi::picture
