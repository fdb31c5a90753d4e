// Comparing a PNG drawn by a test with a reference image kept in
// tests/data/gui, with a tolerance for the anti-aliasing and glyph rendering
// of another cairo or font release.  With VORN_UPDATE_REFERENCE_IMAGES set the
// drawn image replaces the reference instead (then look at it before
// committing it).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include "test_paths.h"

struct ImageDifference {
    bool loaded = false;       // both images were read
    bool sameSize = false;     // and have the same size
    double differingShare = 0; // share of pixels differing by more than 64 of 255 in a channel
    double meanDifference = 0; // mean absolute channel difference, 0 to 255
};

inline ImageDifference compareImages(const std::string& drawn, const std::string& reference) {
    ImageDifference d;
    cairo_surface_t* a = cairo_image_surface_create_from_png(drawn.c_str());
    cairo_surface_t* b = cairo_image_surface_create_from_png(reference.c_str());
    if (cairo_surface_status(a) == CAIRO_STATUS_SUCCESS && cairo_surface_status(b) == CAIRO_STATUS_SUCCESS) {
        d.loaded = true;
        int w = cairo_image_surface_get_width(a);
        int h = cairo_image_surface_get_height(a);
        d.sameSize = w == cairo_image_surface_get_width(b) && h == cairo_image_surface_get_height(b);
        if (d.sameSize && w > 0 && h > 0) {
            cairo_surface_flush(a);
            cairo_surface_flush(b);
            const unsigned char* pa = cairo_image_surface_get_data(a);
            const unsigned char* pb = cairo_image_surface_get_data(b);
            int sa = cairo_image_surface_get_stride(a);
            int sb = cairo_image_surface_get_stride(b);
            long differing = 0;
            double sum = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int worst = 0;
                    for (int c = 0; c < 4; ++c) {
                        int diff = std::abs(int(pa[y * sa + 4 * x + c]) - int(pb[y * sb + 4 * x + c]));
                        worst = diff > worst ? diff : worst;
                        sum += diff;
                    }
                    if (worst > 64) ++differing;
                }
            d.differingShare = double(differing) / (double(w) * h);
            d.meanDifference = sum / (4.0 * w * h);
        }
    }
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
    return d;
}

// The reference image of name, or (when updating) the drawn image copied
// into its place.
inline std::string referenceImage(const std::string& name, const std::string& drawn) {
    std::string reference = std::string(VORN_TEST_DATA_DIR) + "/gui/" + name;
    if (std::getenv("VORN_UPDATE_REFERENCE_IMAGES") != nullptr)
        std::filesystem::copy_file(drawn, reference, std::filesystem::copy_options::overwrite_existing);
    return reference;
}

// A folder for the files a test draws, removed at exit unless
// VORN_KEEP_TEST_IMAGES is set (to look at them).
inline const std::string& testScratchDir() {
    struct Folder {
        std::string path;
        Folder() {
            std::string t = (std::filesystem::temp_directory_path() / "vorn-gui-test-XXXXXX").string();
            if (mkdtemp(t.data()) != nullptr) path = t;
        }
        ~Folder() {
            if (!path.empty() && std::getenv("VORN_KEEP_TEST_IMAGES") == nullptr)
                std::filesystem::remove_all(path);
        }
    };
    static Folder folder;
    return folder.path;
}
