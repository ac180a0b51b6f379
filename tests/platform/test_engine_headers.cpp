// The headers most sources include bring no Exiv2 with them: its headers
// would add some ten thousand lines to every one of those sources. Only the
// engine's Exiv2 files (and tests) include engine/Exiv2Metadata.h.
// Nor do they bring the image libraries' C headers: those stay in the
// engine's own sources, one library to a file.
#include "engine/Fd.h"
#include "engine/FileReplace.h"
#include "engine/ImageCodecs.h"
#include "engine/ImageCore.h"
#include "engine/ImageMetadata.h"
#include "engine/ImageOutput.h"
#include "engine/MetadataModel.h"
#include "engine/PsdResources.h"
#include "engine/TiffExifDirectories.h"
#include "platform/ImageBox.h"

#ifdef EXV_PACKAGE_VERSION
#error "An engine header includes Exiv2; only the Exiv2 files include engine/Exiv2Metadata.h"
#endif

#if defined(_TIFFIO_) || defined(JPEGLIB_H) || defined(FREEIMAGE_H) || defined(VIPS_VIPS_H)
#error "An engine header includes an image library's C header; include it in the engine source that calls it"
#endif
