// What the built program maps before its window shows: the image libraries
// that bring in most of the system's libraries are loaded at their first call.
#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QString loaderListing(const QString& program)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    EXPECT_TRUE(ldd.waitForFinished(60000));
    return QString::fromLocal8Bit(ldd.readAllStandardOutput());
}

} // namespace

TEST(StartLibraries, ImageLibrariesWaitForTheirFirstCall)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the libraries are bound at start on this processor";
#endif
    const QString listing = loaderListing(QCoreApplication::applicationDirPath() + QStringLiteral("/zeraduvir"));
    // The listing is the real one: what the window needs is in it.
    ASSERT_TRUE(listing.contains(QLatin1String("libQt6Widgets.so"))) << listing.toStdString();
#ifdef QPDF_LINKED_SHARED
    // Without qpdf's archive the program links libqpdf.so, which loads these at start.
    QStringList atStart = {QStringLiteral("libqpdf.so"), QStringLiteral("libgnutls.so"), QStringLiteral("libjpeg.so")};
#else
    QStringList atStart;
#endif
#ifdef EXIV2_MAPPED_AT_START
    // Sanitizer builds map Exiv2 at start: the vptr checks name its type information.
    atStart.append(QStringLiteral("libexiv2.so"));
#endif
#ifdef JPEG_MAPPED_AT_START
    // And libjpeg: LeakSanitizer cannot walk the thread-local block of one loaded later.
    atStart.append(QStringLiteral("libjpeg.so"));
#endif
    // Qt Network is not needed at all: the one-instance socket is a plain one.
    for (const char* late : {"libvips.so", "libvips-cpp.so", "libfreeimage", "libsane.so", "libheif.so", "libpoppler",
                             "libMagickCore", "libraw.so", "libOpenEXR", "libQt6Network",
                             "libqpdf.so", "libgnutls.so", "libjpeg.so", "libtiff.so", "libgobject-2.0.so",
                             "libexiv2.so"}) {
        SCOPED_TRACE(late);
        if (atStart.contains(QLatin1String(late)))
            continue;
        EXPECT_FALSE(listing.contains(QLatin1String(late))) << listing.toStdString();
    }
}
