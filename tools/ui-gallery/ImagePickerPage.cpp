// The picture picker over a folder of generated pictures: thumbnails, a
// sub-folder, a picture too large to open, and a name with control bytes.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ControlsGallery.h"
#include "Gallery.h"
#include "core/Files.h"
#include "core/MainQueue.h"
#include "graphics/Context.h"
#include "ui/ImagePickerController.h"

namespace {

using namespace ui;

// A temporary folder that goes with the page.
struct PickerSampleFolder {
    // Stays empty if no folder could be made, and the destructor then leaves the disk alone.
    std::string path;
    ~PickerSampleFolder() {
        // A destructor has nobody to report a failure to, so the result is dropped.
        if (!path.empty()) (void)core::removeTree(path);
    }
};

// Replaces the file if it exists. Failure is not reported: a file that can't be opened is simply
// not written.
void pickerPageWrite(const std::string& path, const core::Bytes& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// `kind` picks the sky, repeating after four, and moves the sun 10 points right per step, so kind
// 3 has it from 90 to 126 of 160. It must not be negative, since it indexes the array.
gfx::Image pickerPageSample(int kind) {
    gfx::Context ctx = gfx::Context::bitmap(Size(160, 120), 1);
    const Color skies[] = {Color(0.98, 0.6, 0.3), Color(0.4, 0.7, 0.95), Color(0.3, 0.55, 0.35), Color(0.6, 0.4, 0.75)};
    ctx.setFillColor(skies[kind % 4]);
    ctx.fillRect(Rect(0, 0, 160, 120));
    ctx.setFillColor(Color(1, 0.95, 0.6));
    ctx.fillEllipse(Rect(60 + kind * 10, 20, 36, 36));
    ctx.setFillColor(Color(0.2, 0.3, 0.25));
    ctx.fillRect(Rect(0, 85, 160, 35));
    return ctx.makeImage();
}

std::shared_ptr<View> buildImagePickerPage(Size size) {
    auto page = std::make_shared<gallery::ControllerHost>(Rect(0, 0, size.width, size.height));
    auto folder = std::make_shared<PickerSampleFolder>();
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zubrik-gallery-XXXXXX";
    if (char* made = ::mkdtemp(pattern)) folder->path = made;
    // Handed to the page before the early return below, so the folder goes with the page on every
    // path.
    page->keep.push_back(folder);
    std::string root = folder->path + "/Pictures";
    // The empty path is tested first: otherwise `root` would be "/Pictures" and folders would be
    // created at the top of the file system. On failure the page stays blank.
    if (folder->path.empty() || !core::createDirectories(root + "/Holiday").ok()) return page;

    const char* names[] = {"Beach.png", "Forest.jpg", "Mountains.png", "Sunset.jpg"};
    for (int i = 0; i < 4; ++i) {
        gfx::Image img = pickerPageSample(i);
        // Odd indexes are JPEG, in step with the .jpg names at 1 and 3; reordering the names needs
        // the same care here.
        auto bytes = i % 2 ? img.encodeJPEG(0.85) : img.encodePNG();
        if (bytes.ok()) pickerPageWrite(root + "/" + names[i], bytes.value());
    }
    if (auto b = pickerPageSample(1).encodePNG(); b.ok()) pickerPageWrite(root + "/Holiday/Harbour.png", b.value());
    // 0x01 is a control byte and 0xff can't occur in valid UTF-8, so the name tests both kinds of
    // odd text.
    if (auto b = pickerPageSample(2).encodePNG(); b.ok()) pickerPageWrite(root + "/odd\x01name\xff.png", b.value());
    // A picture whose header claims more pixels than the decoder allows.
    if (auto b = gfx::Image::filled(1, 1, Color::white()).encodePNG(); b.ok()) {
        core::Bytes huge = b.value();
        const uint8_t side[4] = {0x00, 0x01, 0x86, 0xA0};  // 100000
        // In a PNG the width is at bytes 16 to 19 and the height at 20 to 23, highest byte first.
        // Both get the same value, so the header claims ten thousand million pixels.
        for (int k = 0; k < 4; ++k) huge[size_t(16 + k)] = huge[size_t(20 + k)] = side[k];
        // The header chunk's CRC-32 covers its type and data, bytes 12 to 28, and has to be worked
        // out again after the change. With the old one the file could be refused for a bad
        // checksum instead of its size.
        uint32_t c = 0xffffffffu;
        for (size_t i = 12; i < 29; ++i) {
            c ^= uint8_t(huge[i]);
            // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is mixed in only for a set bit.
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        c ^= 0xffffffffu;
        // The checksum follows the data at bytes 29 to 32, highest byte first.
        for (int k = 0; k < 4; ++k) huge[size_t(29 + k)] = uint8_t(c >> (24 - 8 * k));
        pickerPageWrite(root + "/Panorama.png", huge);
    }
    {
        // The inner scope closes the stream, so the text is on disk before the picker reads the
        // folder.
        std::ofstream f(root + "/notes.png");
        f << "not a picture";
    }

    auto picker = std::make_shared<ImagePickerController>();
    picker->setRootFolder(root);
    picker->setAllowsEditing(true);
    View* v = picker->view();
    v->setFrame(page->bounds());
    v->setAutoresizingMask(FlexibleSize);
    page->addSubview(picker->viewPtr());
    page->keep.push_back(picker);
    // The page shows the finished list: thumbnails are made on workers.
    (void)core::MainQueue::shared().runUntil([&] { return !picker->isLoading(); }, 10);
    return page;
}

const bool pickerRegistered = gallery::addPage("image-picker", 72, buildImagePickerPage);

}  // namespace
