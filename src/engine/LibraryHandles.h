#pragma once
// Owning handles for the C libraries' objects (libtiff, FreeImage, libvips)
// and libvips' error text, written once for the engine's sources: whatever
// leaves a function early, by return or by throw, closes what it opened.
// Private to the engine; the library headers stay in LibraryHandles.cpp.
#include <QString>
#include <memory>

struct tiff;
struct FIBITMAP;
struct FIMEMORY;
struct _VipsImage;

struct TiffCloser {
    void operator()(tiff* t) const; // TIFFClose, which also flushes a file being written
};
using TiffPtr = std::unique_ptr<tiff, TiffCloser>;

struct DibCloser {
    void operator()(FIBITMAP* b) const; // FreeImage_Unload
};
using DibPtr = std::unique_ptr<FIBITMAP, DibCloser>;

struct FreeImageMemoryCloser {
    void operator()(FIMEMORY* m) const; // FreeImage_CloseMemory
};
using FreeImageMemoryPtr = std::unique_ptr<FIMEMORY, FreeImageMemoryCloser>;

// Any GObject: libvips images, interpolators, sources and targets.
struct GObjectUnref {
    void operator()(void* object) const; // g_object_unref
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using VipsPtr = GObjectPtr<_VipsImage>;

// libvips' own words about its last failure; its error buffer is emptied, so
// the next failure does not repeat this one's text.
QString vipsErrorText();
