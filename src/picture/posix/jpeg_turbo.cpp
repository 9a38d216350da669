// JPEG through libjpeg-turbo. The library reports errors through a callback
// that must not return; it leaves with longjmp back into DecodeInto, so no
// object with a destructor may live in the frames it jumps over, nor in
// DecodeInto itself: everything with one belongs to the caller.
#include "picture/picture.h"

#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <exception>

#include <jerror.h>
#include <jpeglib.h>

namespace zmi::picture {
namespace {

struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void Fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1);
}

// Warnings are the library's own repairs and pass unseen, except the one that
// says the data ran out, which leaves the rest of the picture made up.
void OnMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) Fail(info);
}

// Decode gives the library no file of more scans than this, but the library
// counts them as it reads too: a pass over the whole picture each.
void OnProgress(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) Fail(info);
}

bool Allocate(Image& image, JDIMENSION width, JDIMENSION height) noexcept {
    try {
        image.pixels.resize(
            CheckedArea(static_cast<int>(width), static_cast<int>(height), sizeof(std::uint32_t)) /
            sizeof(std::uint32_t));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The library's CMYK from Adobe's writers is stored inverted, as nearly all
// such files are; without their marker the values are taken as they are.
void CmykToArgb(std::uint32_t* row, std::size_t width, bool inverted) {
    for (std::size_t x = 0; x < width; ++x) {
        std::uint8_t* p = reinterpret_cast<std::uint8_t*>(row + x);
        std::uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        row[x] = 0xFF000000u | (c * k / 255) << 16 | (m * k / 255) << 8 | (y * k / 255);
    }
}

bool DecodeInto(std::span<const std::uint8_t> bytes, Size least, Image& image) {
    jpeg_decompress_struct info;
    Failure failure;
    jpeg_progress_mgr progress;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = Fail;
    failure.manager.emit_message = OnMessage;
    progress.progress_monitor = OnProgress;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = &progress;
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        Fail(reinterpret_cast<j_common_ptr>(&info));
    if (info.image_width < 1 || info.image_width > static_cast<JDIMENSION>(kMaxSide) ||
        info.image_height < 1 || info.image_height > static_cast<JDIMENSION>(kMaxSide))
        Fail(reinterpret_cast<j_common_ptr>(&info));
    // The library's scaled decoding does the inverse transform at M/8 of the
    // block's size, so a smaller picture costs only a smaller picture's work.
    info.scale_num = static_cast<unsigned int>(JpegEighths(
        {static_cast<int>(info.image_width), static_cast<int>(info.image_height)}, least));
    info.scale_denom = 8;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    if (info.jpeg_color_space == JCS_UNKNOWN) Fail(reinterpret_cast<j_common_ptr>(&info));
    // Four bytes a pixel either way, laid out as our pixels are in memory.
    info.out_color_space =
        cmyk ? JCS_CMYK
             : (std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB);
    jpeg_start_decompress(&info);
    const std::size_t width = info.output_width, height = info.output_height;
    if (info.output_components != 4 || !Allocate(image, info.output_width, info.output_height))
        Fail(reinterpret_cast<j_common_ptr>(&info));
    while (info.output_scanline < info.output_height) {
        std::uint32_t* row = image.pixels.data() + std::size_t{info.output_scanline} * width;
        JSAMPROW rows[] = {reinterpret_cast<JSAMPROW>(row)};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) Fail(reinterpret_cast<j_common_ptr>(&info));
        if (cmyk) CmykToArgb(row, width, info.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    return true;
}

}  // namespace

// The library reads the size for itself; Decode compares it with the header's.
std::optional<Image> DecodeJpeg(std::span<const std::uint8_t> bytes, Size, Size least) {
    Image image;
    if (!DecodeInto(bytes, least, image)) return std::nullopt;
    // The library's extended colour spaces fill the fourth byte with 255.
    image.hasAlpha = false;
    return image;
}

}  // namespace zmi::picture
