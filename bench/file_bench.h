// What the benchmarks of the file converters share: the file layer pointed at the staged
// installation (where it finds the converters), and whole frames written and read through it
// line by line, packed, in the internal channel order (alpha, blue, green, red).
#pragma once

#include "FLsystem.h"
#include "ILimage.h"

#include <cstddef>
#include <string>

// Points the file layer at the staged installation.
inline void useStagedInstallation() {
    std::string image = ZU_IMAGE_INCLUDE_DIR;
    image.resize(image.size() - std::string("/include").size());
    FLsystem::set_install_location(image.c_str());
}

// Writes the w x h frame px (four channels of T a pixel, rows from the bottom) to `path`, in
// the format the file's name calls for; false when a step failed.
template <class T> bool writeFrameFile(const std::string& path, const T* px, int w, int h) {
    ILimage img;
    if (img.open(path.c_str(), "w") != 0) return false;
    img.set(ILimage::K_CHANNELS, 3u);
    img.set(ILimage::K_SIZE, w, h);
    img.set(ILimage::K_BYTES, int(sizeof(T)));
    img.set(ILimage::K_PACKED, 1);
    img.set(ILimage::K_ORIENT, 1);
    for (int y = 0; y < h; y++)
        if (img.putline(px + size_t(y) * size_t(w) * 4, nullptr, nullptr) != 0) return false;
    return img.close() == 0;
}

// Reads the h rows of four channels of T a pixel, w pixels long, of the file at `path` into
// px, rows from the bottom; with oneRow each row goes over the one before (px holds one row).
// False when a step failed.
template <class T>
bool readFrameFile(const std::string& path, T* px, int w, int h, bool oneRow = false) {
    ILimage img;
    if (img.open(path.c_str(), "r") != 0) return false;
    img.set(ILimage::K_PACKED, 1);
    img.set(ILimage::K_ORIENT, 1);
    for (int y = 0; y < h; y++)
        if (img.getline(px + (oneRow ? 0 : size_t(y) * size_t(w) * 4), nullptr, nullptr) != 0)
            return false;
    return img.close() == 0;
}
