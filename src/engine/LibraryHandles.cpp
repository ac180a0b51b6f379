/*
 * Gives each handle's object back through its own library's release call.
 */
#include "engine/LibraryHandles.h"

#include <FreeImage.h>
#include <tiffio.h>
#include <vips/vips.h>

void TiffCloser::operator()(tiff* t) const { TIFFClose(t); }

void DibCloser::operator()(FIBITMAP* b) const { FreeImage_Unload(b); }

void FreeImageMemoryCloser::operator()(FIMEMORY* m) const { FreeImage_CloseMemory(m); }

void GObjectUnref::operator()(void* object) const { g_object_unref(object); }

QString vipsErrorText()
{
    // Copied out before the clear, which empties the buffer this text is read from.
    const QString text = QString::fromUtf8(vips_error_buffer()).trimmed();
    vips_error_clear();
    return text;
}
