// Decoders for PNG (libpng), JPEG (libjpeg-turbo), GIF (giflib) and WebP
// (libwebp). Every decoder reads the size first and refuses pictures above the
// pixel cap before it allocates pixel memory; damaged data ends in an error
// value, never in a crash.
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

bool overPixelCap(int64_t w, int64_t h, const DecodeLimits& lim) {
    if (w <= 0 || h <= 0) return false;
    if (w > (1 << 20) || h > (1 << 20)) return true;
    return w * h > lim.maxPixels || w * h * 4 > lim.maxTotalBytes;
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

core::Result<Image> decodePNG(std::string_view bytes, const DecodeOptions& o) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()))
        return imageError(imageerr::Corrupt, std::string("PNG: ") + img.message);
    if (img.width == 0 || img.height == 0) {
        png_image_free(&img);
        return imageError(imageerr::Corrupt, "PNG: empty picture");
    }
    if (overPixelCap(img.width, img.height, o.limits)) {
        png_image_free(&img);
        return tooLarge(img.width, img.height);
    }
    auto bmp = Image::Bitmap::make(int(img.width), int(img.height));
    if (!bmp) {
        png_image_free(&img);
        return imageError(imageerr::TooLarge, "PNG: out of memory");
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

// ---------------------------------------------------------------- JPEG

namespace {

struct JpegErrors {
    jpeg_error_mgr pub;
    jmp_buf jump;
    bool truncated = false;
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

struct JpegOut {
    std::shared_ptr<Image::Bitmap> bmp;
    std::unique_ptr<uint8_t[]> cmykRow;
    int exif = 0;
};

// Kept free of C++ objects with destructors between setjmp and longjmp.
bool runJpeg(std::string_view bytes, const DecodeLimits& lim, bool headerOnly, JpegOut& out, Size& size,
             JpegErrors& err, int64_t& errCode) {
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    err.pub.emit_message = jpegEmitMessage;
    errCode = imageerr::Corrupt;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned long)bytes.size());
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xffff);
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
    if (headerOnly) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    if (cinfo.image_width == 0 || cinfo.image_height == 0) {
        std::snprintf(err.message, sizeof err.message, "empty picture");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (overPixelCap(cinfo.image_width, cinfo.image_height, lim)) {
        errCode = imageerr::TooLarge;
        std::snprintf(err.message, sizeof err.message, "picture of %u x %u pixels is too large",
                      cinfo.image_width, cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    out.bmp = Image::Bitmap::make(int(cinfo.output_width), int(cinfo.output_height));
    if (!out.bmp) {
        errCode = imageerr::TooLarge;
        std::snprintf(err.message, sizeof err.message, "out of memory");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (cmyk) out.cmykRow.reset(new uint8_t[size_t(cinfo.output_width) * 4]);
    while (cinfo.output_scanline < cinfo.output_height) {
        int y = int(cinfo.output_scanline);
        JSAMPROW row = cmyk ? out.cmykRow.get() : reinterpret_cast<JSAMPROW>(out.bmp->row(y));
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cmyk) {
            // Adobe writes CMYK inverted: each stored value is 255 - ink.
            uint32_t* o = out.bmp->row(y);
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
                const uint8_t* p = out.cmykRow.get() + x * 4;
                uint32_t k = p[3];
                o[x] = 0xff000000u | ((p[0] * k / 255) << 16) | ((p[1] * k / 255) << 8) | (p[2] * k / 255);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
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
    int64_t code;
    if (!runJpeg(bytes, {}, true, out, size, err, code))
        return imageError(code, std::string("JPEG: ") + err.message);
    return size;
}

core::Result<Image> decodeJPEG(std::string_view bytes, const DecodeOptions& o) {
    JpegErrors err;
    JpegOut out;
    Size size;
    int64_t code;
    if (!runJpeg(bytes, o.limits, false, out, size, err, code))
        return imageError(code, std::string("JPEG: ") + err.message);
    Image img = ImageAccess::make(std::move(out.bmp), o.scale, orientationFromExif(out.exif));
    if (o.applyOrientation && img.orientation() != Orientation::Up) return img.upright();
    return img;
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
    const char* s = GifErrorString(code);
    return imageError(imageerr::Corrupt, std::string("GIF: ") + what + (s ? std::string(": ") + s : ""));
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

core::Result<Image> decodeGIF(std::string_view bytes, const DecodeOptions& o) {
    GifSource src{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    int err;
    GifPtr gif = openGif(src, err);
    if (!gif) return gifError(err, "unreadable header");
    const int64_t W = gif->SWidth, H = gif->SHeight;
    if (W <= 0 || H <= 0) return imageError(imageerr::Corrupt, "GIF: empty screen");
    if (overPixelCap(W, H, o.limits)) return tooLarge(W, H);
    const int64_t frameBytes = W * H * 4;

    auto frames = std::make_shared<Image::Frames>();
    std::vector<uint32_t> canvas(size_t(W * H), 0);
    std::vector<uint32_t> saved;  // for "restore to previous"
    std::vector<GifByteType> line;

    // Graphic control of the next image.
    int disposal = 0, transparent = -1, delay = 0;
    // What the previous frame asked to be done before the next one.
    int prevDisposal = 0;
    int prevX = 0, prevY = 0, prevW = 0, prevH = 0;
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
        if (d.Left < 0 || d.Top < 0 || d.Width < 0 || d.Height < 0 || int64_t(d.Left) + d.Width > W ||
            int64_t(d.Top) + d.Height > H)
            return imageError(imageerr::FrameOutsideScreen, "GIF: frame " + std::to_string(frames->bitmaps.size()) +
                                                                " reaches outside the screen");
        if (int64_t(frames->bitmaps.size()) + 1 > o.limits.maxFrames ||
            int64_t(frames->bitmaps.size() + 1) * frameBytes > o.limits.maxTotalBytes)
            return imageError(imageerr::TooLarge, "GIF: too many frames for the memory cap");
        const ColorMapObject* cmap = d.ColorMap ? d.ColorMap : gif->SColorMap;

        // Dispose of the previous frame.
        if (prevDisposal == 2) {
            for (int y = prevY; y < prevY + prevH; ++y)
                std::fill_n(canvas.begin() + size_t(y * W + prevX), size_t(prevW), 0u);
        } else if (prevDisposal == 3 && !saved.empty()) {
            canvas = saved;
        }
        if (disposal == 3) saved = canvas;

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
            uint32_t* out = canvas.data() + size_t((d.Top + y) * W + d.Left);
            for (int x = 0; x < d.Width; ++x) {
                int idx = line[size_t(x)];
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

        auto bmp = Image::Bitmap::make(int(W), int(H));
        if (!bmp) return imageError(imageerr::TooLarge, "GIF: out of memory");
        for (int64_t y = 0; y < H; ++y)
            std::memcpy(bmp->row(int(y)), canvas.data() + size_t(y * W), size_t(W) * 4);
        bmp->detectAlpha();
        frames->bitmaps.push_back(std::move(bmp));
        frames->delays.push_back(gifDelaySeconds(delay));

        prevDisposal = disposal;
        prevX = d.Left, prevY = d.Top, prevW = d.Width, prevH = d.Height;
        disposal = 0, transparent = -1, delay = 0;
        if (o.firstFrameOnly) break;
    }
    if (frames->bitmaps.empty())
        return imageError(imageerr::Corrupt, "GIF: no complete picture" + (failure.empty() ? "" : " (" + failure + ")"));
    // A file cut short after complete pictures keeps those pictures.
    if (frames->bitmaps.size() == 1) frames->delays[0] = 0;
    return ImageAccess::make(std::shared_ptr<const Image::Frames>(std::move(frames)), o.scale);
}

// ---------------------------------------------------------------- WebP

core::Result<Size> peekWebP(std::string_view bytes) {
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &f) != VP8_STATUS_OK)
        return imageError(imageerr::Corrupt, "WebP: unreadable header");
    return Size(f.width, f.height);
}

core::Result<Image> decodeWebP(std::string_view bytes, const DecodeOptions& o) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(data, bytes.size(), &f) != VP8_STATUS_OK)
        return imageError(imageerr::Corrupt, "WebP: unreadable header");
    if (f.width <= 0 || f.height <= 0) return imageError(imageerr::Corrupt, "WebP: empty picture");
    if (overPixelCap(f.width, f.height, o.limits)) return tooLarge(f.width, f.height);

    if (!f.has_animation) {
        auto bmp = Image::Bitmap::make(f.width, f.height);
        if (!bmp) return imageError(imageerr::TooLarge, "WebP: out of memory");
        WebPDecoderConfig cfg;
        if (!WebPInitDecoderConfig(&cfg)) return imageError(imageerr::Corrupt, "WebP: decoder unavailable");
        cfg.output.colorspace = MODE_bgrA;  // premultiplied B,G,R,A bytes = ARGB32 little-endian
        cfg.output.is_external_memory = 1;
        cfg.output.u.RGBA.rgba = bmp->pixels.get();
        cfg.output.u.RGBA.stride = bmp->stride;
        cfg.output.u.RGBA.size = size_t(bmp->stride) * size_t(bmp->height);
        VP8StatusCode st = WebPDecode(data, bytes.size(), &cfg);
        WebPFreeDecBuffer(&cfg.output);
        if (st != VP8_STATUS_OK) return imageError(imageerr::Corrupt, "WebP: damaged data");
        bmp->detectAlpha();
        return ImageAccess::make(std::move(bmp), o.scale);
    }

    WebPData wd{data, bytes.size()};
    WebPAnimDecoderOptions opts;
    if (!WebPAnimDecoderOptionsInit(&opts)) return imageError(imageerr::Corrupt, "WebP: decoder unavailable");
    opts.color_mode = MODE_bgrA;
    opts.use_threads = 0;
    std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> dec(WebPAnimDecoderNew(&wd, &opts),
                                                                     WebPAnimDecoderDelete);
    if (!dec) return imageError(imageerr::Corrupt, "WebP: damaged animation");
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(dec.get(), &info)) return imageError(imageerr::Corrupt, "WebP: damaged animation");
    const int64_t W = info.canvas_width, H = info.canvas_height;
    if (overPixelCap(W, H, o.limits)) return tooLarge(W, H);
    int64_t count = o.firstFrameOnly ? 1 : int64_t(info.frame_count);
    if (count > o.limits.maxFrames || count * W * H * 4 > o.limits.maxTotalBytes)
        return imageError(imageerr::TooLarge, "WebP: too many frames for the memory cap");
    auto frames = std::make_shared<Image::Frames>();
    frames->loopCount = int(info.loop_count);
    int prevTs = 0;
    while (WebPAnimDecoderHasMoreFrames(dec.get()) && int64_t(frames->bitmaps.size()) < count) {
        uint8_t* buf = nullptr;
        int ts = 0;
        if (!WebPAnimDecoderGetNext(dec.get(), &buf, &ts)) break;
        auto bmp = Image::Bitmap::make(int(W), int(H));
        if (!bmp) return imageError(imageerr::TooLarge, "WebP: out of memory");
        for (int64_t y = 0; y < H; ++y) std::memcpy(bmp->row(int(y)), buf + size_t(y * W * 4), size_t(W) * 4);
        bmp->detectAlpha();
        frames->bitmaps.push_back(std::move(bmp));
        int ms = ts - prevTs;
        prevTs = ts;
        frames->delays.push_back(ms <= 10 ? 0.1 : ms / 1000.0);
    }
    if (frames->bitmaps.empty()) return imageError(imageerr::Corrupt, "WebP: no complete picture");
    if (frames->bitmaps.size() == 1) frames->delays[0] = 0;
    return ImageAccess::make(std::shared_ptr<const Image::Frames>(std::move(frames)), o.scale);
}

}  // namespace gfx
