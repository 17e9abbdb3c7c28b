// PNG (libpng) and JPEG (libjpeg-turbo) encoding of gfx::Image.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "graphics/ImageInternal.h"

namespace gfx {

// Encodes a picture as PNG or JPEG bytes held in memory. Both encoders start from the upright form
// of the image, return an Empty error when it has no bitmap, and turn premultiplied ARGB32 pixels
// into packed bytes in R, G, B order. PNG converts the whole picture up front and keeps alpha;
// JPEG converts one row at a time and blends it over white. Library failures come back as
// EncodeFailed with the library's own message.
core::Result<core::Bytes> Image::encodePNG() const {
    Image src = upright();
    const Bitmap* b = src.bitmap();
    if (!b) return imageError(imageerr::Empty, "no picture to encode");
    const bool alpha = b->hasAlpha;
    const int channels = alpha ? 4 : 3;
    std::vector<uint8_t> rows(size_t(b->width) * size_t(b->height) * size_t(channels));
    for (int y = 0; y < b->height; ++y) {
        const uint32_t* in = b->row(y);
        uint8_t* o = rows.data() + size_t(y) * size_t(b->width) * size_t(channels);
        for (int x = 0; x < b->width; ++x) {
            // PNG stores straight colour, so premultiplied pixels are divided by alpha: 0x80400000
            // has red 64 at alpha 128, giving (64 * 255 + 64) / 128 = 128.
            uint32_t p = alpha ? unpremultiply(in[x]) : in[x];
            *o++ = uint8_t(p >> 16);
            *o++ = uint8_t(p >> 8);
            *o++ = uint8_t(p);
            if (alpha) *o++ = uint8_t(p >> 24);
        }
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(b->width);
    img.height = png_uint_32(b->height);
    img.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer this call only works out the encoded size; the second call does the
    // writing. A row stride of 0 means tightly packed rows.
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, rows.data(), 0, nullptr))
        return imageError(imageerr::EncodeFailed, std::string("PNG: ") + img.message);
    core::Bytes out(size, '\0');
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, rows.data(), 0, nullptr))
        return imageError(imageerr::EncodeFailed, std::string("PNG: ") + img.message);
    out.resize(size);
    return out;
}

namespace {

// pub must stay the first member: the error handler casts libjpeg's pointer to it back to the
// whole struct.
struct JpegEncErrors {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

void jpegEncErrorExit(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegEncErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    // libjpeg requires that error_exit never return, so control goes back to the setjmp in
    // runJpegEncode.
    longjmp(e->jump, 1);
}

// Owned by the caller, so that longjmp never skips the vector's destructor.
struct JpegEncState {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> row;
};

bool runJpegEncode(const Image::Bitmap& b, int quality, JpegEncState& st, JpegEncErrors& err) {
    jpeg_compress_struct cinfo;
    // Zeroed first, so jpeg_destroy_compress can cope with a jump that comes before setup has
    // finished.
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegEncErrorExit;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &st.buffer, &st.size);
    cinfo.image_width = JDIMENSION(b.width);
    cinfo.image_height = JDIMENSION(b.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop. For 0x80400000, red
    // becomes 64 + 127 = 191 and green 0 + 127 = 127.
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t* in = b.row(int(cinfo.next_scanline));
        uint8_t* o = st.row.data();
        for (int x = 0; x < b.width; ++x) {
            uint32_t p = in[x];
            // Premultiplied colour over white: c + (255 - a).
            uint32_t a = b.hasAlpha ? (p >> 24) : 255;
            *o++ = uint8_t(std::min<uint32_t>(255, ((p >> 16) & 0xff) + (255 - a)));
            *o++ = uint8_t(std::min<uint32_t>(255, ((p >> 8) & 0xff) + (255 - a)));
            *o++ = uint8_t(std::min<uint32_t>(255, (p & 0xff) + (255 - a)));
        }
        JSAMPROW r = st.row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

core::Result<core::Bytes> Image::encodeJPEG(double quality) const {
    Image src = upright();
    const Bitmap* b = src.bitmap();
    if (!b) return imageError(imageerr::Empty, "no picture to encode");
    if (!(quality >= 0)) quality = 0;  // NaN too
    // Maps 0..1 to libjpeg's percentage: 0.856 gives 86, anything above 1 gives 100, and a result
    // of 0 is raised to 1 below.
    int q = int(std::lround(std::min(quality, 1.0) * 100));
    JpegEncState st;
    st.row.resize(size_t(b->width) * 3);
    JpegEncErrors err;
    bool ok = runJpegEncode(*b, std::max(q, 1), st, err);
    core::Bytes out;
    if (ok && st.buffer) out.assign(reinterpret_cast<const char*>(st.buffer), st.size);
    std::free(st.buffer);
    if (!ok) return imageError(imageerr::EncodeFailed, std::string("JPEG: ") + err.message);
    return out;
}

}  // namespace gfx
