#pragma once
// libvips, FreeImage, SANE, libtiff, libjpeg, GObject, Exiv2 and GnuTLS (under
// qpdf) are loaded at their first call rather than when the program starts
// (cmake/LazyLibrary.cmake). Each load function loads its library now and
// returns null, or the dynamic loader's message.

extern "C" {
const char* zv_lazy_load_vips(void);
const char* zv_lazy_load_freeimage(void);
const char* zv_lazy_load_sane(void);
const char* zv_lazy_load_tiff(void);
const char* zv_lazy_load_jpeg(void);
const char* zv_lazy_load_gobject(void);
const char* zv_lazy_load_gnutls(void);
const char* zv_lazy_load_exiv2(void);
}

namespace lazylibraries {

// Raises kErrFileNotFound naming the library when it cannot be loaded, so its
// first user reports a missing install instead of the program aborting.
void require(const char* (*load)(), const char* library);

} // namespace lazylibraries
