// Decoders for PNG (libpng), JPEG (libjpeg-turbo), GIF (giflib) and WebP
// (libwebp). Every decoder reads the size first and refuses pictures above the
// pixel cap before it allocates pixel memory; damaged data ends in an error
// value, never in a crash.
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "graphics/ImageInternal.h"

namespace gfx {

namespace {

core::Error tooLarge(int64_t w, int64_t h) {
    return imageError(imageerr::TooLarge,
                      "picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large");
}

// The caps on the picture's own size, read from its header: they bound the
// work of reading it, whatever size it is decoded to. Its memory is checked
// against the budget for the size it is decoded to.
bool overPixelCap(int64_t w, int64_t h, const DecodeLimits& lim) {
    if (w <= 0 || h <= 0) return false;
    if (w > (1 << 20) || h > (1 << 20)) return true;
    return w * h > lim.maxPixels;
}

// A w × h picture decoded to `out` fits the decode's memory at all.
bool fitsMemory(PixelSize out, const DecodeLimits& lim) {
    return bitmapBytes(out.width, out.height) <= lim.maxTotalBytes;
}

}  // namespace

// ---------------------------------------------------------------- PNG

core::Result<Size> peekPNG(std::string_view bytes) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()))
        return imageError(imageerr::Corrupt, std::string("PNG: ") + img.message);
    Size s(img.width, img.height);
    png_image_free(&img);
    return s;
}

namespace {

// The whole picture through libpng's simplified reader (its colour handling:
// gamma to sRGB, 16-bit channels, palettes and transparency).
core::Result<Image> decodeWholePNG(png_image& img, const DecodeOptions& o, DecodeBudget& budget) {
    auto bmp = budget.bitmap(int(img.width), int(img.height));
    if (!bmp) {
        png_image_free(&img);
        return overBudget("PNG");
    }
    img.format = PNG_FORMAT_BGRA;
    // BGRA bytes are ARGB32 on little-endian machines; premultiplied below.
    if (!png_image_finish_read(&img, nullptr, bmp->pixels.get(), bmp->stride, nullptr)) {
        std::string msg = img.message;
        png_image_free(&img);
        return imageError(imageerr::Corrupt, "PNG: " + msg);
    }
    for (int y = 0; y < bmp->height; ++y) {
        uint8_t* p = bmp->pixels.get() + size_t(y) * size_t(bmp->stride);
        uint32_t* out = bmp->row(y);
        for (int x = 0; x < bmp->width; ++x, p += 4) out[x] = premultiply(p[2], p[1], p[0], p[3]);
    }
    bmp->detectAlpha();
    return ImageAccess::make(std::move(bmp), o.scale);
}

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

struct PngErrors {
    jmp_buf jump;
    char message[200] = {};
};

void pngRead(png_structp png, png_bytep out, size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > src->size - src->pos) png_error(png, "data ends before the picture does");
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

void pngFail(png_structp png, png_const_charp message) {
    auto* e = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(e->message, sizeof e->message, "%s", message);
    longjmp(e->jump, 1);
}

void pngWarn(png_structp, png_const_charp) {}

// What the row reader keeps outside the frame that may be left by longjmp.
struct PngRows {
    std::unique_ptr<uint8_t[]> row;
    std::unique_ptr<RowReducer> reducer;
};

// Reads a non-interlaced picture one row at a time into the reducer, which
// writes the smaller bitmap: the whole picture is never held. Kept free of
// C++ objects with destructors between setjmp and longjmp.
bool readPngRows(std::string_view bytes, PngRows& rows, PngErrors& err) {
    PngSource src{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, pngFail, pngWarn);
    if (!png) {
        std::snprintf(err.message, sizeof err.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(err.message, sizeof err.message, "out of memory");
        return false;
    }
    if (setjmp(err.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, pngRead);
    // Text and colour-profile chunks may not make libpng allocate much.
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    png_set_expand(png);  // palettes to colours, small greys to 8 bits, transparency to alpha
    png_set_scale_16(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr(png);
    // As the simplified reader does: a file's own gamma is turned into sRGB.
    png_set_gamma(png, PNG_DEFAULT_sRGB, PNG_DEFAULT_sRGB);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) png_error(png, "unexpected row layout");
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, rows.row.get(), nullptr);
        // BGRA bytes, premultiplied in place into ARGB32 (little-endian).
        uint8_t* p = rows.row.get();
        uint32_t* px = reinterpret_cast<uint32_t*>(p);
        for (png_uint_32 x = 0; x < width; ++x, p += 4) px[x] = premultiply(p[2], p[1], p[0], p[3]);
        rows.reducer->addRow(px);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

core::Result<Image> decodePNG(std::string_view bytes, const DecodeOptions& o) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()))
        return imageError(imageerr::Corrupt, std::string("PNG: ") + img.message);
    const int w = int(std::min<png_uint_32>(img.width, INT_MAX)), h = int(std::min<png_uint_32>(img.height, INT_MAX));
    if (w == 0 || h == 0) {
        png_image_free(&img);
        return imageError(imageerr::Corrupt, "PNG: empty picture");
    }
    const PixelSize out = decodedPixelSize(w, h, o);
    if (overPixelCap(w, h, o.limits) || !fitsMemory(out, o.limits)) {
        png_image_free(&img);
        return tooLarge(w, h);
    }
    DecodeBudget budget(o.limits);
    if (out == PixelSize{w, h}) return decodeWholePNG(img, o, budget);
    // The interlace method is the last byte of the header chunk, which comes first.
    const bool interlaced = bytes.size() > 28 && bytes[28] != 0;
    if (interlaced) {
        // Its passes fill every row again: the whole picture comes first.
        auto whole = decodeWholePNG(img, o, budget);
        if (!whole) return whole.error();
        auto bmp = reduceBitmap(*ImageAccess::bitmap(*whole), out, budget);
        if (!bmp) return overBudget("PNG");
        return ImageAccess::makeReduced(std::move(bmp), reducedScale(o.scale, w, h, out), Orientation::Up, w, h);
    }
    png_image_free(&img);
    auto bmp = budget.bitmap(out.width, out.height);
    if (!bmp) return overBudget("PNG");
    PngRows rows;
    rows.row.reset(new (std::nothrow) uint8_t[size_t(w) * 4]);
    if (!rows.row) return overBudget("PNG");
    rows.reducer = std::make_unique<RowReducer>(w, h, *bmp);
    PngErrors err;
    if (!readPngRows(bytes, rows, err)) return imageError(imageerr::Corrupt, std::string("PNG: ") + err.message);
    bmp->detectAlpha();
    return ImageAccess::makeReduced(std::move(bmp), reducedScale(o.scale, w, h, out), Orientation::Up, w, h);
}

// ---------------------------------------------------------------- JPEG

namespace {

struct JpegErrors {
    jpeg_error_mgr pub;
    jmp_buf jump;
    bool truncated = false;
    int64_t code = imageerr::Corrupt;
    char message[JMSG_LENGTH_MAX] = {};
};

void jpegErrorExit(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    longjmp(e->jump, 1);
}

void jpegEmitMessage(j_common_ptr cinfo, int level) {
    auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
    // A warning about data that ended early means a cut-off download.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) e->truncated = true;
}

// Ends the decode from inside libjpeg because a cap was reached. Nothing with
// a destructor may be alive on the way (longjmp skips destructors).
[[noreturn]] void jpegStopForCap(j_common_ptr cinfo, const char* what, long long cap) {
    auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
    e->code = imageerr::TooLarge;
    std::snprintf(e->message, sizeof e->message, what, cap);
    longjmp(e->jump, 1);
}

// Counts the scans and the 8×8 blocks they read. A progressive file can hold
// any number of tiny scans, each of which makes the decoder walk every block of
// its components again: thousands of them keep it busy for minutes.
struct JpegProgress {
    jpeg_progress_mgr pub;
    int maxScans = 0;
    int64_t maxBlocks = 0;
    int scan = 0;
    int64_t blocks = 0;
};

// libjpeg calls this before each step of reading; a new scan number means the
// header of the next scan has just been read.
void jpegProgress(j_common_ptr cinfo) {
    auto* p = reinterpret_cast<JpegProgress*>(cinfo->progress);
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (!cinfo->is_decompressor || d->input_scan_number == p->scan) return;
    p->scan = d->input_scan_number;
    if (p->scan > p->maxScans) jpegStopForCap(cinfo, "more than %lld scans", p->maxScans);
    for (int i = 0; i < d->comps_in_scan; ++i)
        p->blocks += int64_t(d->cur_comp_info[i]->width_in_blocks) * d->cur_comp_info[i]->height_in_blocks;
    if (p->blocks > p->maxBlocks) jpegStopForCap(cinfo, "the scans read more than %lld blocks", p->maxBlocks);
}

int64_t roundUp(int64_t v, int64_t step) { return step > 0 ? (v + step - 1) / step * step : v; }

// Bytes of the coefficient buffer libjpeg keeps for the whole picture when it
// arrives in several scans (progressive, or components scanned apart).
int64_t jpegCoefficientBytes(const jpeg_decompress_struct& cinfo) {
    if (!cinfo.progressive_mode && cinfo.comps_in_scan >= cinfo.num_components) return 0;
    int64_t bytes = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        bytes += roundUp(c.width_in_blocks, c.h_samp_factor) * roundUp(c.height_in_blocks, c.v_samp_factor) *
                 int64_t(sizeof(JBLOCK));
    }
    return bytes;
}

// The coefficient buffers of a picture in several scans are the one large
// block libjpeg holds for a decode (92 MB for a progressive 5790 × 5790
// picture, whatever size it is decoded to). They are the decodes' scratch
// blocks here (takeDecodeScratch), not libjpeg's malloc'd pools: the decode's
// memory manager hands its virtual block arrays to these functions (libjpeg
// reaches them only through the manager's methods), and they go back when
// libjpeg frees the pool they belong to.
struct ScratchBlockArray {
    ScratchBlockArray* next;
    int pool;
    JDIMENSION rows;
    void* memory;
    size_t bytes;
    JBLOCKARRAY rowStarts;  // inside `memory`, before the blocks
};

struct JpegScratchArrays {
    ScratchBlockArray* first = nullptr;
    int64_t scratchBytes = 0;
    // The manager's own methods, called for everything else.
    void (*freePool)(j_common_ptr, int) = nullptr;
    void (*selfDestruct)(j_common_ptr) = nullptr;
};

JpegScratchArrays& scratchArrays(j_common_ptr cinfo) { return *static_cast<JpegScratchArrays*>(cinfo->client_data); }

// Gives the arrays of `pool` back (every pool: -1).
void giveBlockArraysBack(JpegScratchArrays& m, int pool) {
    for (ScratchBlockArray** link = &m.first; *link;) {
        ScratchBlockArray* a = *link;
        if (pool >= 0 && a->pool != pool) {
            link = &a->next;
            continue;
        }
        *link = a->next;
        m.scratchBytes -= int64_t(a->bytes);
        giveDecodeScratch(a->memory, a->bytes);
    }
}

// The whole array in one block, zeroed (what libjpeg asks of a coefficient
// buffer); the bookkeeping and the row starts share it.
jvirt_barray_ptr requestScratchBlockArray(j_common_ptr cinfo, int pool, boolean, JDIMENSION blocksPerRow,
                                         JDIMENSION rows, JDIMENSION) {
    JpegScratchArrays& m = scratchArrays(cinfo);
    // libjpeg's SIMD code reads blocks with aligned loads (32 bytes for AVX2;
    // its own allocator aligns to that): the blocks start on a cache line.
    constexpr size_t kAlign = 64;
    const size_t head = (sizeof(ScratchBlockArray) + sizeof(JBLOCKROW) * size_t(rows) + kAlign - 1) / kAlign * kAlign;
    const size_t bytes = head + size_t(blocksPerRow) * size_t(rows) * sizeof(JBLOCK);
    // The decode took its coefficients' memory from its budget before it
    // started; libjpeg may not go beyond what it was left.
    if (int64_t(bytes) > cinfo->mem->max_memory_to_use - m.scratchBytes)
        jpegStopForCap(cinfo, "the coefficients need more than %lld bytes", cinfo->mem->max_memory_to_use);
    size_t held = 0;
    void* memory = takeDecodeScratch(bytes, held);
    if (!memory) jpegStopForCap(cinfo, "no memory for coefficients of %lld bytes", (long long)bytes);
    auto* a = static_cast<ScratchBlockArray*>(memory);
    a->pool = pool;
    a->rows = rows;
    a->memory = memory;
    a->bytes = held;
    a->rowStarts = reinterpret_cast<JBLOCKARRAY>(a + 1);
    auto* blocks = reinterpret_cast<JBLOCKROW>(static_cast<uint8_t*>(memory) + head);
    for (JDIMENSION y = 0; y < rows; ++y) a->rowStarts[y] = blocks + size_t(y) * blocksPerRow;
    a->next = m.first;
    m.first = a;
    m.scratchBytes += int64_t(held);
    return reinterpret_cast<jvirt_barray_ptr>(a);
}

JBLOCKARRAY accessScratchBlockArray(j_common_ptr cinfo, jvirt_barray_ptr ptr, JDIMENSION startRow, JDIMENSION rows,
                                   boolean) {
    auto* a = reinterpret_cast<ScratchBlockArray*>(ptr);
    if (startRow > a->rows || rows > a->rows - startRow) {
        cinfo->err->msg_code = JERR_BAD_VIRTUAL_ACCESS;
        (*cinfo->err->error_exit)(cinfo);
    }
    return a->rowStarts + startRow;
}

void freePoolAndScratchArrays(j_common_ptr cinfo, int pool) {
    JpegScratchArrays& m = scratchArrays(cinfo);
    giveBlockArraysBack(m, pool);
    m.freePool(cinfo, pool);
}

void destroyWithScratchArrays(j_common_ptr cinfo) {
    JpegScratchArrays& m = scratchArrays(cinfo);
    giveBlockArraysBack(m, -1);
    m.selfDestruct(cinfo);
}

// From here on the decode's block arrays are scratch blocks.
void useScratchForBlockArrays(j_decompress_ptr cinfo, JpegScratchArrays& m) {
    cinfo->client_data = &m;
    jpeg_memory_mgr& mem = *cinfo->mem;
    m.freePool = mem.free_pool;
    m.selfDestruct = mem.self_destruct;
    mem.request_virt_barray = requestScratchBlockArray;
    mem.access_virt_barray = accessScratchBlockArray;
    mem.free_pool = freePoolAndScratchArrays;
    mem.self_destruct = destroyWithScratchArrays;
}

struct JpegOut {
    std::shared_ptr<Image::Bitmap> bmp;
    std::unique_ptr<uint8_t[]> row;  // a scanline, when it is converted or reduced before it is kept
    std::unique_ptr<RowReducer> reducer;
    int exif = 0;
    JpegScratchArrays arrays;  // outside runJpeg's frame: reached after a longjmp
};

bool quarterTurned(Orientation o) {
    return o == Orientation::Left || o == Orientation::Right || o == Orientation::LeftMirrored ||
           o == Orientation::RightMirrored;
}

// The smallest of libjpeg's scales (n / 8) whose output still covers `want`.
int jpegScaleNumerator(int64_t w, int64_t h, PixelSize want) {
    for (int n = 1; n < 8; ++n)
        if ((w * n + 7) / 8 >= want.width && (h * n + 7) / 8 >= want.height) return n;
    return 8;
}

// Adobe writes CMYK inverted: each stored value is 255 - ink.
void cmykToArgb(const uint8_t* in, uint32_t* out, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x) {
        const uint8_t* p = in + x * 4;
        const uint32_t k = p[3], c = p[0], m = p[1], y = p[2];
        out[x] = 0xff000000u | ((c * k / 255) << 16) | ((m * k / 255) << 8) | (y * k / 255);
    }
}

// Kept free of C++ objects with destructors between setjmp and longjmp.
// Without options only the header is read. Decoding takes the bitmap from the
// budget (it stays taken) and the library's buffers (given back before
// returning). A picture larger than the options' target is decoded at the
// smallest of libjpeg's scales that covers it and, when that is still
// larger, reduced row by row: the bitmap is only ever the target's size.
bool runJpeg(std::string_view bytes, const DecodeOptions* o, DecodeBudget* budget, JpegOut& out, Size& size,
             JpegErrors& err) {
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    err.pub.emit_message = jpegEmitMessage;
    JpegProgress progress;
    progress.pub.progress_monitor = jpegProgress;
    progress.maxScans = o ? o->limits.maxScans : 0;
    progress.maxBlocks = o ? o->limits.maxScanBlocks : 0;  // until the picture's size is known
    err.code = imageerr::Corrupt;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned long)bytes.size());
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xffff);
    if (o) cinfo.progress = &progress.pub;
    jpeg_read_header(&cinfo, TRUE);
    size = Size(cinfo.image_width, cinfo.image_height);
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            int v = exifOrientation(m->data, m->data_length);
            if (v) {
                out.exif = v;
                break;
            }
        }
    }
    if (!o || !budget) {  // the header was all that was asked for
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    const DecodeLimits& lim = o->limits;
    auto fail = [&](int64_t code, const char* message) {
        err.code = code;
        std::snprintf(err.message, sizeof err.message, "%s", message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    };
    const int64_t W = cinfo.image_width, H = cinfo.image_height;
    if (W == 0 || H == 0) return fail(imageerr::Corrupt, "empty picture");
    // The target is upright; a picture stored turned a quarter meets it the other way round.
    const bool turned = o->applyOrientation && quarterTurned(orientationFromExif(out.exif));
    const PixelSize want = decodedPixelSize(int(std::min<int64_t>(W, INT_MAX)), int(std::min<int64_t>(H, INT_MAX)),
                                            turned ? o->targetHeight : o->targetWidth,
                                            turned ? o->targetWidth : o->targetHeight);
    if (overPixelCap(W, H, lim) || !fitsMemory(want, lim)) {
        char message[80];
        std::snprintf(message, sizeof message, "picture of %u x %u pixels is too large", cinfo.image_width,
                      cinfo.image_height);
        return fail(imageerr::TooLarge, message);
    }
    int64_t passBlocks = 0;  // every block of every component once
    for (int i = 0; i < cinfo.num_components; ++i)
        passBlocks += int64_t(cinfo.comp_info[i].width_in_blocks) * cinfo.comp_info[i].height_in_blocks;
    progress.maxBlocks = std::max(passBlocks * lim.maxScanPasses, lim.maxScanBlocks);
    if (want.width != W || want.height != H) {
        cinfo.scale_num = unsigned(jpegScaleNumerator(W, H, want));
        cinfo.scale_denom = 8;
    }
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&cinfo);
    const int decodedWidth = int(cinfo.output_width), decodedHeight = int(cinfo.output_height);
    const bool reduce = decodedWidth != want.width || decodedHeight != want.height;
    if (decodedWidth < want.width || decodedHeight < want.height)
        return fail(imageerr::Corrupt, "unexpected output size");
    // The coefficients of every block are kept whatever the scale when the
    // picture arrives in several scans.
    const int64_t coefBytes = jpegCoefficientBytes(cinfo);
    const int64_t rowBytes = (cmyk || reduce) ? int64_t(decodedWidth) * 4 : 0;
    const int64_t pixelBytes = bitmapBytes(want.width, want.height);
    if (!budget->take(coefBytes + rowBytes + pixelBytes))
        return fail(imageerr::TooLarge, "the picture needs more memory than a decode may use");
    // Should the estimate above fall short, libjpeg refuses to go beyond what
    // is left (plus room for its small tables) rather than grow unchecked.
    cinfo.mem->max_memory_to_use = long(std::min<int64_t>(coefBytes + budget->left() + (1 << 20), LONG_MAX));
    useScratchForBlockArrays(&cinfo, out.arrays);
    // Reads every scan of a progressive picture; the bitmap comes after, so
    // that a picture broken in its scans costs no pixel memory.
    jpeg_start_decompress(&cinfo);
    if (int(cinfo.output_width) != decodedWidth || int(cinfo.output_height) != decodedHeight)
        return fail(imageerr::Corrupt, "unexpected output size");
    out.bmp = Image::Bitmap::make(want.width, want.height);
    if (!out.bmp) return fail(imageerr::TooLarge, "out of memory");
    if (rowBytes) out.row.reset(new uint8_t[size_t(rowBytes)]);
    if (reduce) out.reducer.reset(new RowReducer(decodedWidth, decodedHeight, *out.bmp));
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        JSAMPROW row = out.row ? out.row.get() : reinterpret_cast<JSAMPROW>(out.bmp->row(y));
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (!out.row) continue;
        auto* pixels = reinterpret_cast<uint32_t*>(out.row.get());
        if (cmyk) cmykToArgb(out.row.get(), reduce ? pixels : out.bmp->row(y), cinfo.output_width);
        if (reduce) out.reducer->addRow(pixels);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    out.row.reset();
    out.reducer.reset();
    budget->give(coefBytes + rowBytes);
    if (err.truncated) {
        std::snprintf(err.message, sizeof err.message, "data ends before the picture does");
        out.bmp.reset();
        return false;
    }
    out.bmp->hasAlpha = false;
    return true;
}

}  // namespace

core::Result<Size> peekJPEG(std::string_view bytes) {
    JpegErrors err;
    JpegOut out;
    Size size;
    if (!runJpeg(bytes, nullptr, nullptr, out, size, err))
        return imageError(err.code, std::string("JPEG: ") + err.message);
    return size;
}

core::Result<Image> decodeJPEG(std::string_view bytes, const DecodeOptions& o) {
    JpegErrors err;
    JpegOut out;
    Size size;
    DecodeBudget budget(o.limits);
    if (!runJpeg(bytes, &o, &budget, out, size, err))
        return imageError(err.code, std::string("JPEG: ") + err.message);
    const int w = out.bmp->width, h = out.bmp->height;
    const int W = int(size.width), H = int(size.height);
    const bool reduced = w != W || h != H;
    const Orientation orientation = orientationFromExif(out.exif);
    const double scale = reducedScale(o.scale, W, H, PixelSize{w, h});
    Image img = reduced ? ImageAccess::makeReduced(std::move(out.bmp), scale, orientation, W, H)
                        : ImageAccess::make(std::move(out.bmp), o.scale, orientation);
    if (!o.applyOrientation || img.orientation() == Orientation::Up) return img;
    // Turning the picture upright makes a second bitmap.
    if (!budget.take(bitmapBytes(w, h))) return overBudget("JPEG");
    Image upright = img.upright();
    if (!reduced) return upright;
    const bool turned = quarterTurned(orientation);
    return ImageAccess::makeReduced(ImageAccess::sharedBitmap(upright), scale, Orientation::Up, turned ? H : W,
                                    turned ? W : H);
}

// EXIF: "Exif\0\0", then a TIFF header (II/MM, 42, offset of IFD0) and IFD0's
// entries; tag 0x0112 (SHORT) holds the orientation. Every read is bounds-checked.
int exifOrientation(const uint8_t* data, size_t size) {
    if (size < 6 + 8 || std::memcmp(data, "Exif\0\0", 6) != 0) return 0;
    const uint8_t* t = data + 6;
    size_t n = size - 6;
    bool le;
    if (t[0] == 'I' && t[1] == 'I')
        le = true;
    else if (t[0] == 'M' && t[1] == 'M')
        le = false;
    else
        return 0;
    auto u16 = [&](size_t off) -> uint32_t {
        return le ? uint32_t(t[off] | (t[off + 1] << 8)) : uint32_t((t[off] << 8) | t[off + 1]);
    };
    auto u32 = [&](size_t off) -> uint32_t {
        return le ? uint32_t(t[off]) | uint32_t(t[off + 1]) << 8 | uint32_t(t[off + 2]) << 16 |
                        uint32_t(t[off + 3]) << 24
                  : uint32_t(t[off]) << 24 | uint32_t(t[off + 1]) << 16 | uint32_t(t[off + 2]) << 8 |
                        uint32_t(t[off + 3]);
    };
    if (u16(2) != 42) return 0;
    size_t ifd = u32(4);
    if (ifd < 8 || ifd + 2 > n) return 0;
    size_t count = u16(ifd);
    for (size_t i = 0; i < count; ++i) {
        size_t e = ifd + 2 + i * 12;
        if (e + 12 > n) return 0;
        if (u16(e) != 0x0112) continue;
        if (u16(e + 2) != 3) return 0;  // SHORT
        uint32_t v = u16(e + 8);
        return (v >= 1 && v <= 8) ? int(v) : 0;
    }
    return 0;
}

// ---------------------------------------------------------------- GIF

namespace {

struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

int gifRead(GifFileType* gif, GifByteType* buf, int len) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    if (len <= 0) return 0;
    size_t n = std::min(size_t(len), src->size - src->pos);
    std::memcpy(buf, src->data + src->pos, n);
    src->pos += n;
    return int(n);
}

struct GifCloser {
    void operator()(GifFileType* g) const {
        int err = 0;
        if (g) DGifCloseFile(g, &err);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

GifPtr openGif(GifSource& src, int& err) {
    err = 0;
    return GifPtr(DGifOpen(&src, gifRead, &err));
}

core::Error gifError(int code, const char* what) {
    std::string text("GIF: ");
    text.append(what);
    if (const char* s = GifErrorString(code)) text.append(": ").append(s);
    return imageError(imageerr::Corrupt, text);
}

// Browsers show delays of 10 ms and less as 100 ms.
double gifDelaySeconds(int hundredths) {
    if (hundredths <= 1) return 0.1;
    return hundredths / 100.0;
}

}  // namespace

core::Result<Size> peekGIF(std::string_view bytes) {
    GifSource src{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    int err;
    GifPtr gif = openGif(src, err);
    if (!gif) return gifError(err, "unreadable header");
    return Size(gif->SWidth, gif->SHeight);
}

namespace {

// A rectangle of the screen, clipped to it.
struct GifRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
};

void copyPixels(Image::Bitmap& to, const Image::Bitmap& from) {
    std::memcpy(to.pixels.get(), from.pixels.get(), size_t(from.stride) * size_t(from.height));
}

}  // namespace

// Each frame starts as a copy of what the previous one left on the screen
// (after its disposal) and is drawn over it; the frames are the pictures.
// Frames reaching outside the screen are clipped to it, as browsers do.
core::Result<Image> decodeGIF(std::string_view bytes, const DecodeOptions& o) {
    GifSource src{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    int err;
    GifPtr gif = openGif(src, err);
    if (!gif) return gifError(err, "unreadable header");
    const int W = gif->SWidth, H = gif->SHeight;
    if (W <= 0 || H <= 0) return imageError(imageerr::Corrupt, "GIF: empty screen");
    // Frames wanted smaller are drawn on one screen of full size and kept
    // reduced; otherwise each frame is a screen of its own.
    const PixelSize kept = decodedPixelSize(W, H, o);
    const bool reduce = kept != PixelSize{W, H};
    if (overPixelCap(W, H, o.limits) || !fitsMemory(PixelSize{W, H}, o.limits)) return tooLarge(W, H);

    DecodeBudget budget(o.limits);
    auto frames = std::make_shared<Image::Frames>();
    std::shared_ptr<const Image::Bitmap> prev;  // the last frame at full size
    std::shared_ptr<Image::Bitmap> screen;      // the screen frames are reduced from
    std::shared_ptr<const Image::Bitmap> lastSmall;  // the last frame reduced
    std::shared_ptr<Image::Bitmap> under;       // the screen under the last frame, for "restore to previous"
    std::vector<GifByteType> line;
    int64_t pixelsRead = 0;

    // Graphic control of the next image.
    int disposal = 0, transparent = -1, delay = 0;
    // What the previous frame asked to be done before the next one.
    int prevDisposal = 0;
    GifRect prevRect;
    bool stopped = false;  // the data ended or broke after at least one frame
    std::string failure;

    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            failure = "unreadable record";
            stopped = true;
            break;
        }
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) {
                failure = "unreadable extension";
                stopped = true;
                break;
            }
            bool netscape = false;
            bool first = true;
            while (ext) {
                if (code == GRAPHICS_EXT_FUNC_CODE && first && ext[0] >= 4) {
                    disposal = (ext[1] >> 2) & 7;
                    delay = ext[2] | (ext[3] << 8);
                    transparent = (ext[1] & 1) ? ext[4] : -1;
                } else if (code == APPLICATION_EXT_FUNC_CODE && first && ext[0] == 11) {
                    netscape = std::memcmp(ext + 1, "NETSCAPE2.0", 11) == 0 ||
                               std::memcmp(ext + 1, "ANIMEXTS1.0", 11) == 0;
                } else if (netscape && !first && ext[0] >= 3 && ext[1] == 1) {
                    frames->loopCount = ext[2] | (ext[3] << 8);
                }
                first = false;
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) {
                    failure = "unreadable extension";
                    stopped = true;
                    break;
                }
            }
            if (stopped) break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;

        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            failure = "unreadable image descriptor";
            stopped = true;
            break;
        }
        const GifImageDesc& d = gif->Image;
        if (d.Left < 0 || d.Top < 0 || d.Width < 0 || d.Height < 0) {
            failure = "bad image descriptor";
            stopped = true;
            break;
        }
        if (int64_t(frames->bitmaps.size()) + 1 > o.limits.maxFrames)
            return imageError(imageerr::TooLarge, "GIF: more than " + std::to_string(o.limits.maxFrames) + " frames");
        // Every pixel of the frame is decoded, the clipped ones too.
        pixelsRead += int64_t(d.Width) * d.Height;
        if (pixelsRead > o.limits.maxFramePixelsRead)
            return imageError(imageerr::TooLarge, "GIF: the frames hold more than " +
                                                      std::to_string(o.limits.maxFramePixelsRead) + " pixels");
        const GifRect clip{std::min(d.Left, W), std::min(d.Top, H), int(std::min<int64_t>(int64_t(d.Left) + d.Width, W)),
                           int(std::min<int64_t>(int64_t(d.Top) + d.Height, H))};
        const ColorMapObject* cmap = d.ColorMap ? d.ColorMap : gif->SColorMap;

        // Start from what the previous frame leaves behind.
        std::shared_ptr<Image::Bitmap> bmp;
        const bool clearedWhole = prevDisposal == 3 && !under;
        if (reduce && screen) {
            bmp = screen;
            if (prevDisposal == 3) {
                if (under) copyPixels(*bmp, *under);
                else std::fill_n(bmp->row(0), size_t(bmp->stride / 4) * size_t(H), 0u);
            }
        } else {
            bmp = budget.bitmap(W, H);
            if (!bmp) return overBudget("GIF");
            if (prevDisposal == 3) {
                if (under) copyPixels(*bmp, *under);
            } else if (prev) {
                copyPixels(*bmp, *prev);
            }
            if (reduce) screen = bmp;
        }
        if (prevDisposal == 2)
            for (int y = prevRect.y0; y < prevRect.y1; ++y)
                std::fill(bmp->row(y) + prevRect.x0, bmp->row(y) + prevRect.x1, 0u);
        if (under) {
            budget.give(bitmapBytes(W, H));
            under.reset();
        }
        if (disposal == 3 && !o.firstFrameOnly) {  // keep the screen as it is now for the next frame
            under = budget.bitmap(W, H);
            if (!under) return overBudget("GIF");
            copyPixels(*under, *bmp);
        }

        // Read the frame's rows (interlaced images arrive in four passes).
        bool broken = false;
        line.assign(size_t(std::max(d.Width, 1)), 0);
        std::vector<int> rows;
        rows.reserve(size_t(d.Height));
        if (d.Interlace) {
            static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < d.Height; y += step[pass]) rows.push_back(y);
        } else {
            for (int y = 0; y < d.Height; ++y) rows.push_back(y);
        }
        for (int y : rows) {
            if (d.Width > 0 && DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) {
                broken = true;
                break;
            }
            if (d.Top + y >= H) continue;
            uint32_t* out = bmp->row(d.Top + y);
            for (int x = clip.x0; x < clip.x1; ++x) {
                int idx = line[size_t(x - d.Left)];
                if (idx == transparent) continue;
                if (!cmap || idx >= cmap->ColorCount) {
                    out[x] = 0;  // no colour for this index
                    continue;
                }
                const GifColorType& c = cmap->Colors[idx];
                out[x] = 0xff000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
            }
        }
        if (broken) {
            failure = "image data ends early";
            stopped = true;
            break;
        }

        if (reduce) {
            // Only what changed since the last frame is reduced again: the
            // previous frame's disposal and this frame's rectangle.
            std::shared_ptr<Image::Bitmap> small;
            if (lastSmall) {
                small = budget.bitmap(kept.width, kept.height);
                if (!small) return overBudget("GIF");
                copyPixels(*small, *lastSmall);
                GifRect changed = clip;
                if (clearedWhole) {
                    changed = GifRect{0, 0, W, H};
                } else if ((prevDisposal == 2 || prevDisposal == 3) && prevRect.x0 < prevRect.x1 &&
                           prevRect.y0 < prevRect.y1) {
                    if (changed.x0 >= changed.x1 || changed.y0 >= changed.y1) changed = prevRect;
                    changed = GifRect{std::min(changed.x0, prevRect.x0), std::min(changed.y0, prevRect.y0),
                                      std::max(changed.x1, prevRect.x1), std::max(changed.y1, prevRect.y1)};
                }
                reduceRegion(*bmp, *small, changed.x0, changed.y0, changed.x1, changed.y1);
            } else {
                small = reduceBitmap(*bmp, kept, budget);
                if (!small) return overBudget("GIF");
            }
            small->detectAlpha();
            lastSmall = small;
            frames->bitmaps.push_back(std::move(small));
        } else {
            bmp->detectAlpha();
            prev = bmp;
            frames->bitmaps.push_back(std::move(bmp));
        }
        frames->delays.push_back(gifDelaySeconds(delay));

        prevDisposal = disposal;
        prevRect = clip;
        disposal = 0, transparent = -1, delay = 0;
        if (o.firstFrameOnly) break;
    }
    if (frames->bitmaps.empty())
        return imageError(imageerr::Corrupt, "GIF: no complete picture" + (failure.empty() ? "" : " (" + failure + ")"));
    // A file cut short after complete pictures keeps those pictures.
    if (frames->bitmaps.size() == 1) frames->delays[0] = 0;
    if (!reduce) return ImageAccess::make(std::shared_ptr<const Image::Frames>(std::move(frames)), o.scale);
    frames->sourceWidth = W;
    frames->sourceHeight = H;
    return ImageAccess::make(std::shared_ptr<const Image::Frames>(std::move(frames)),
                             reducedScale(o.scale, W, H, kept));
}

// ---------------------------------------------------------------- WebP

core::Result<Size> peekWebP(std::string_view bytes) {
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &f) != VP8_STATUS_OK)
        return imageError(imageerr::Corrupt, "WebP: unreadable header");
    return Size(f.width, f.height);
}

namespace {

// Bytes libwebp allocates while it decodes one width × height picture into a
// buffer of ours: lossless data is decoded into a whole ARGB picture of its own
// (plus cache rows); an alpha plane, and the lossless decoder's plane for it,
// take a byte per pixel each. Lossy colour works row by row. Unreadable
// features count as the most it can be.
int64_t webpScratchBytes(const uint8_t* data, size_t size, int64_t width, int64_t height) {
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(data, size, &f) != VP8_STATUS_OK) return bitmapBytes(width, height + 32) + 2 * width * height;
    if (f.format == 2) return bitmapBytes(width, height + 32);
    return f.has_alpha ? 2 * width * height : 0;
}

// The number of frames (ANMF chunks) in the file, read from the chunk headers
// alone, so that the frame cap is applied before the demuxer indexes them all.
int64_t countWebPFrames(std::string_view bytes) {
    int64_t frames = 0;
    size_t pos = 12;  // "RIFF" size "WEBP"
    while (pos + 8 <= bytes.size()) {
        const auto* h = reinterpret_cast<const uint8_t*>(bytes.data() + pos);
        const size_t size = size_t(h[4]) | size_t(h[5]) << 8 | size_t(h[6]) << 16 | size_t(h[7]) << 24;
        if (std::memcmp(h, "ANMF", 4) == 0) ++frames;
        if (size > bytes.size() - pos - 8) break;
        pos += 8 + size + (size & 1);
    }
    return frames;
}

// What the demuxer keeps for each frame, at most.
constexpr int64_t kWebPDemuxBytesPerFrame = 128;

using AnimDecoderPtr = std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)>;

}  // namespace

core::Result<Image> decodeWebP(std::string_view bytes, const DecodeOptions& o) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(data, bytes.size(), &f) != VP8_STATUS_OK)
        return imageError(imageerr::Corrupt, "WebP: unreadable header");
    if (f.width <= 0 || f.height <= 0) return imageError(imageerr::Corrupt, "WebP: empty picture");
    const PixelSize out = decodedPixelSize(f.width, f.height, o);
    const bool reduce = out != PixelSize{f.width, f.height};
    if (overPixelCap(f.width, f.height, o.limits) || !fitsMemory(out, o.limits)) return tooLarge(f.width, f.height);
    DecodeBudget budget(o.limits);

    if (!f.has_animation) {
        // The decoder scales while it decodes (lossless data is first decoded
        // whole inside it: the scratch counts that).
        const int64_t scratch = webpScratchBytes(data, bytes.size(), f.width, f.height);
        if (!budget.take(scratch)) return overBudget("WebP");
        auto bmp = budget.bitmap(out.width, out.height);
        if (!bmp) return overBudget("WebP");
        WebPDecoderConfig cfg;
        if (!WebPInitDecoderConfig(&cfg)) return imageError(imageerr::Corrupt, "WebP: decoder unavailable");
        if (reduce) {
            cfg.options.use_scaling = 1;
            cfg.options.scaled_width = out.width;
            cfg.options.scaled_height = out.height;
        }
        cfg.output.colorspace = MODE_bgrA;  // premultiplied B,G,R,A bytes = ARGB32 little-endian
        cfg.output.is_external_memory = 1;
        cfg.output.u.RGBA.rgba = bmp->pixels.get();
        cfg.output.u.RGBA.stride = bmp->stride;
        cfg.output.u.RGBA.size = size_t(bmp->stride) * size_t(bmp->height);
        VP8StatusCode st = WebPDecode(data, bytes.size(), &cfg);
        WebPFreeDecBuffer(&cfg.output);
        if (st != VP8_STATUS_OK) return imageError(imageerr::Corrupt, "WebP: damaged data");
        bmp->detectAlpha();
        if (!reduce) return ImageAccess::make(std::move(bmp), o.scale);
        return ImageAccess::makeReduced(std::move(bmp), reducedScale(o.scale, f.width, f.height, out),
                                        Orientation::Up, f.width, f.height);
    }

    // The animation decoder indexes every frame and holds two canvases of its
    // own (the one it draws on and the previous one, for disposal).
    const int64_t W = f.width, H = f.height;  // the canvas
    const int64_t fileFrames = countWebPFrames(bytes);
    if (fileFrames > o.limits.maxFrames)
        return imageError(imageerr::TooLarge, "WebP: more than " + std::to_string(o.limits.maxFrames) + " frames");
    if (!budget.take(fileFrames * kWebPDemuxBytesPerFrame + 2 * bitmapBytes(W, H))) return overBudget("WebP");
    // Our frames come on top (taken one by one below); refuse early when they cannot fit.
    if (budget.left() <
        (o.firstFrameOnly ? std::min<int64_t>(fileFrames, 1) : fileFrames) * bitmapBytes(out.width, out.height))
        return overBudget("WebP");
    WebPData wd{data, bytes.size()};
    WebPAnimDecoderOptions opts;
    if (!WebPAnimDecoderOptionsInit(&opts)) return imageError(imageerr::Corrupt, "WebP: decoder unavailable");
    opts.color_mode = MODE_bgrA;
    opts.use_threads = 0;
    AnimDecoderPtr dec(WebPAnimDecoderNew(&wd, &opts), WebPAnimDecoderDelete);
    if (!dec) return imageError(imageerr::Corrupt, "WebP: damaged animation");
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(dec.get(), &info)) return imageError(imageerr::Corrupt, "WebP: damaged animation");
    if (info.canvas_width != W || info.canvas_height != H)
        return imageError(imageerr::Corrupt, "WebP: damaged animation");
    const WebPDemuxer* demux = WebPAnimDecoderGetDemuxer(dec.get());
    const int64_t count = o.firstFrameOnly ? 1 : int64_t(info.frame_count);
    auto frames = std::make_shared<Image::Frames>();
    frames->loopCount = int(info.loop_count);
    int prevTs = 0;
    while (WebPAnimDecoderHasMoreFrames(dec.get()) && int64_t(frames->bitmaps.size()) < count) {
        // The library's buffers for this frame, while it is decoded.
        int64_t scratch = webpScratchBytes(nullptr, 0, W, H);  // the most it can be
        WebPIterator it;
        if (WebPDemuxGetFrame(demux, int(frames->bitmaps.size()) + 1, &it)) {
            scratch = webpScratchBytes(it.fragment.bytes, it.fragment.size, it.width, it.height);
            WebPDemuxReleaseIterator(&it);
        }
        auto bmp = budget.bitmap(out.width, out.height);
        if (!bmp || !budget.take(scratch)) return overBudget("WebP");
        uint8_t* buf = nullptr;
        int ts = 0;
        if (!WebPAnimDecoderGetNext(dec.get(), &buf, &ts)) break;
        budget.give(scratch);
        if (reduce) {
            RowReducer reducer(int(W), int(H), *bmp);
            for (int64_t y = 0; y < H; ++y) reducer.addRow(reinterpret_cast<const uint32_t*>(buf + size_t(y * W * 4)));
        } else {
            for (int64_t y = 0; y < H; ++y) std::memcpy(bmp->row(int(y)), buf + size_t(y * W * 4), size_t(W) * 4);
        }
        bmp->detectAlpha();
        frames->bitmaps.push_back(std::move(bmp));
        int ms = ts - prevTs;
        prevTs = ts;
        frames->delays.push_back(ms <= 10 ? 0.1 : ms / 1000.0);
    }
    if (frames->bitmaps.empty()) return imageError(imageerr::Corrupt, "WebP: no complete picture");
    if (frames->bitmaps.size() == 1) frames->delays[0] = 0;
    if (!reduce) return ImageAccess::make(std::shared_ptr<const Image::Frames>(std::move(frames)), o.scale);
    frames->sourceWidth = f.width;
    frames->sourceHeight = f.height;
    return ImageAccess::make(std::shared_ptr<const Image::Frames>(std::move(frames)),
                             reducedScale(o.scale, f.width, f.height, out));
}

}  // namespace gfx
