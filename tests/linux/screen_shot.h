// The window's pixels as the X server holds them, for tests that look at
// what the user sees; and a PNG of them for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <FL/x.H>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

// A picture reduced to ink: the pixels dark enough to be text.
struct Shot {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;  // 3 bytes a pixel
    bool dark(int x, int y) const {
        const unsigned char* p = &rgb[static_cast<size_t>((y * w + x) * 3)];
        return p[0] * 299 + p[1] * 587 + p[2] * 114 < 110 * 1000;
    }
    std::array<int, 3> at(int x, int y) const {
        const unsigned char* p = &rgb[static_cast<size_t>((y * w + x) * 3)];
        return {p[0], p[1], p[2]};
    }
    int count(bool (*test)(const unsigned char*)) const {
        int n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += test(&rgb[i]);
        return n;
    }
    int darkCount() const {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) n += dark(x, y);
        return n;
    }
};

inline bool red(const unsigned char* p) { return p[0] > 170 && p[1] < 90 && p[2] < 90; }
inline bool blue(const unsigned char* p) { return p[2] > 150 && p[0] < 90 && p[1] < 150; }

// The window's pixels as the X server holds them.
inline Shot capture(Window xid) {
    XWindowAttributes a;
    XGetWindowAttributes(fl_display, xid, &a);
    XImage* image = XGetImage(fl_display, xid, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                              AllPlanes, ZPixmap);
    Shot shot{a.width, a.height, {}};
    shot.rgb.reserve(static_cast<size_t>(a.width * a.height * 3));
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            shot.rgb.push_back(static_cast<unsigned char>((pixel & image->red_mask) >> 16));
            shot.rgb.push_back(static_cast<unsigned char>((pixel & image->green_mask) >> 8));
            shot.rgb.push_back(static_cast<unsigned char>(pixel & image->blue_mask));
        }
    XDestroyImage(image);
    return shot;
}

// Saves the window as a PNG beside the other screenshots, for a person to look at.
inline void save(Window xid, const std::string& name) {
    const std::string command =
        "import -window " + std::to_string(xid) + " '" + ZEMBRUL_SCREENSHOT_DIR + "/" + name + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

