#pragma once
// libvips, FreeImage, SANE, libtiff, libjpeg, GObject, Exiv2 and GnuTLS (under
// qpdf) are loaded at their first call rather than when the program starts
// (cmake/LazyLibrary.cmake). Each is declared once, with its soname and its
// Debian package; LateLibraries.h is generated from those declarations. The
// first call of any of a library's functions loads it, and raises
// kErrPackageMissing when it cannot: call sites need no check of their own.
// Each load function loads its library now and returns null, or the dynamic
// loader's message; each require function raises that error now.
#include "LateLibraries.h"
#include "engine/RuntimeError.h"

#include <QString>
#include <cstring>

// A library of the program cannot be loaded: the package holding it is not
// installed. The user remedies it, so it is told as a plain message.
constexpr long kErrPackageMissing = 48;

namespace lazylibraries {

inline QString missingPackageText(const char* package)
{
    return QStringLiteral("The package %1 is missing: install it with apt install %1").arg(QLatin1String(package));
}

// The package to install when a late library fails to load with the loader's
// message error: that of the late library the message names (libvips cannot
// be loaded without GObject), else its own.
inline const char* packageMissingIn(const char* error, const char* own)
{
    for (const LatePackage& p : kLatePackages) {
        const char* at = p.soname ? std::strstr(error, p.soname) : nullptr;
        if (at && at[std::strlen(p.soname)] == ':')
            return p.package;
    }
    return own;
}

} // namespace lazylibraries
