/*
 * Turns picture files into GDI bitmaps and paints them. LoadPictureFile takes the first frame
 * through a decoder and a format converter into a new bitmap, which the caller owns and must
 * delete; DrawPictureFitted scales and blends such a bitmap. The two agree on premultiplied alpha.
 * COM must be initialised before a picture is loaded.
 */
#include "ui/win32/WicPicture.h"

#include <wincodec.h>

#include <algorithm>

namespace ostra::ui {

namespace {

// Releases a COM interface when it goes out of scope.
template <typename Interface>
class ComRef {
  public:
    ComRef() = default;
    ~ComRef() {
        if (pointer_ != nullptr) {
            pointer_->Release();
        }
    }
    // A copy would release the same reference twice.
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    // For calls that fill the pointer in. It releases nothing held before, so one ComRef takes one
    // interface.
    Interface** Out() { return &pointer_; }
    Interface* operator->() const { return pointer_; }
    Interface* Get() const { return pointer_; }

  private:
    Interface* pointer_ = nullptr;
};

}  // namespace

HBITMAP LoadPictureFile(const std::wstring& path) {
    ComRef<IWICImagingFactory> factory;
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(factory.Out())))) {
        return nullptr;
    }
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    ComRef<IWICFormatConverter> converter;
    // Each step uses what the one before produced, and || stops at the first failure, so no null
    // interface is called.
    if (FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, decoder.Out())) ||
        FAILED(decoder->GetFrame(0, frame.Out())) ||
        FAILED(factory->CreateFormatConverter(converter.Out())) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom))) {
        return nullptr;
    }
    UINT width = 0;
    UINT height = 0;
    if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0) {
        return nullptr;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down, as WIC gives the rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The pixel memory belongs to the bitmap, so deleting the bitmap frees it as well.
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) {
        return nullptr;
    }
    // Four bytes a pixel, and 32-bit rows need no padding: a picture of 10 by 5 has a stride of 40
    // and takes 200 bytes.
    const UINT stride = width * 4;
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)))) {
        ::DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

void DrawPictureFitted(HDC target, HBITMAP picture, const RECT& area) {
    BITMAP size{};
    if (picture == nullptr || ::GetObjectW(picture, sizeof size, &size) == 0 || size.bmWidth <= 0 ||
        size.bmHeight <= 0) {
        return;
    }
    const int areaWidth = area.right - area.left;
    const int areaHeight = area.bottom - area.top;
    // The smaller ratio lets both sides fit: 400 by 200 in an area of 100 by 100 gives 0.25, so a
    // picture of 100 by 50 placed 25 below the area's top.
    const double scale = std::min(static_cast<double>(areaWidth) / size.bmWidth,
                                  static_cast<double>(areaHeight) / size.bmHeight);
    // A very flat picture could round down to 0, so each side keeps at least one pixel.
    const int width = std::max(1, static_cast<int>(size.bmWidth * scale));
    const int height = std::max(1, static_cast<int>(size.bmHeight * scale));
    const int left = area.left + (areaWidth - width) / 2;
    const int top = area.top + (areaHeight - height) / 2;

    HDC source = ::CreateCompatibleDC(target);
    // The old object goes back in before the context is deleted, which leaves the picture free for
    // its owner.
    HGDIOBJ old = ::SelectObject(source, picture);
    ::SetStretchBltMode(target, HALFTONE);
    ::SetBrushOrgEx(target, 0, 0, nullptr);
    // 255 adds no transparency of its own, so each pixel's own alpha decides; AC_SRC_ALPHA expects
    // the premultiplied colours that LoadPictureFile makes.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::GdiAlphaBlend(target, left, top, width, height, source, 0, 0, size.bmWidth, size.bmHeight,
                    blend);
    ::SelectObject(source, old);
    ::DeleteDC(source);
}

}  // namespace ostra::ui
