#pragma once

#include <cstddef>

// The splash picture as PNG bytes, drawn from resources/splash.svg when the
// program is built: [0] at one device pixel per pixel, [1] at two.
struct PngData {
    const unsigned char* bytes;
    std::size_t size;
};

extern const PngData kSplashPng[2];
