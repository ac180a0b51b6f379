/*
 * Turns the message a failed library load returns into a raised error that names the library; a
 * null message raises nothing.
 */
#include "engine/LazyLibraries.h"

#include "engine/ImageCore.h"
#include "engine/RuntimeError.h"

namespace lazylibraries {

void require(const char* (*load)(), const char* library)
{
    if (const char* error = load())
        RAISE_ERROR(kErrFileNotFound, QStringLiteral("%1 cannot be loaded (%2); the installation is incomplete.")
                                          .arg(QString::fromUtf8(library), QString::fromLocal8Bit(error)));
}

} // namespace lazylibraries
