// The headers most sources include bring no Exiv2 with them: its headers
// would add some ten thousand lines to every one of those sources. Only the
// sources that read or change metadata include engine/ImageMetadata.h.
#include "engine/ImageCodecs.h"
#include "engine/ImageCore.h"
#include "engine/ImageOutput.h"
#include "engine/MetadataModel.h"
#include "platform/ImageBox.h"

#ifdef EXV_PACKAGE_VERSION
#error "An engine header includes Exiv2; include engine/ImageMetadata.h in the source that needs it instead"
#endif
