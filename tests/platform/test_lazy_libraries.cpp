// Libraries loaded at their first call: present ones load, and one that cannot
// be loaded is a plain error naming its package (the hidden ones are tried in
// tests/app/test_late_libraries_hidden.cpp).
#include "engine/ImageCodecs.h"
#include "engine/LibraryHandles.h"
#include "engine/ImageCore.h"
#include "engine/LazyLibraries.h"
#include "engine/RuntimeError.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <vips/vips.h>

TEST(LazyLibraries, MissingOneIsThePlainErrorNamingItsPackage)
{
    EXPECT_EQ(lazylibraries::missingPackageText("libexiv2-27"),
              QStringLiteral("The package libexiv2-27 is missing: install it with apt install libexiv2-27"));
}

// Every declared library is installed here: each loads, and its check passes.
TEST(LazyLibraries, InstalledOnesLoad)
{
    for (const LateLibrary& library : kLateLibraries) {
        SCOPED_TRACE(library.name);
        EXPECT_NE(QByteArray(library.package), QByteArray());
        const char* error = library.load();
        EXPECT_EQ(error, nullptr) << error;
        EXPECT_NO_THROW(library.require());
    }
}

// Calls through the trampolines keep every argument register: doubles passed
// in a variable argument list arrive as given.
TEST(LazyLibraries, VariableArgumentsArriveWhole)
{
    imagecodecs::ensureVips();
    const struct {
        double scale, offset, xres;
    } cases[] = {{2.0, 7.5, 3.5}, {-1.0, 200.25, 11.811}, {0.5, 0.0, 0.04}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        VipsImage* raw = nullptr;
        ASSERT_EQ(vips_black(&raw, 8, 4, "bands", 1, nullptr), 0);
        VipsPtr black(raw);
        ASSERT_EQ(vips_linear1(black.get(), &raw, c.scale, c.offset, nullptr), 0) << vipsErrorText().toStdString();
        VipsPtr lifted(raw);
        ASSERT_EQ(vips_copy(lifted.get(), &raw, "xres", c.xres, "yres", c.xres * 2, nullptr), 0);
        VipsPtr tagged(raw);
        double average = -1;
        ASSERT_EQ(vips_avg(tagged.get(), &average, nullptr), 0);
        EXPECT_DOUBLE_EQ(average, c.offset);
        EXPECT_DOUBLE_EQ(vips_image_get_xres(tagged.get()), c.xres);
        EXPECT_DOUBLE_EQ(vips_image_get_yres(tagged.get()), c.xres * 2);
    }
}

// GObject is bound on its own: called before libvips is loaded it loads
// itself, and libvips then shares that copy, so its images are objects of the
// same type system our calls reach. (ctest runs each test in a process of
// its own, where libvips is not loaded yet.)
TEST(LazyLibraries, GObjectCalledBeforeLibvipsIsTheCopyLibvipsUses)
{
    if (dlopen("libvips.so.42", RTLD_NOW | RTLD_NOLOAD))
        GTEST_SKIP() << "libvips was loaded by an earlier test in this process";
    GObjectPtr<GObject> plain(static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr)));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(g_object_ref(plain.get()), plain.get());
    EXPECT_EQ(plain->ref_count, 2u);
    g_object_unref(plain.get());
    EXPECT_EQ(plain->ref_count, 1u);

    imagecodecs::ensureVips();
    VipsImage* raw = nullptr;
    ASSERT_EQ(vips_black(&raw, 2, 2, nullptr), 0) << vipsErrorText().toStdString();
    VipsPtr black(raw);
    EXPECT_TRUE(G_TYPE_CHECK_INSTANCE_TYPE(black.get(), G_TYPE_OBJECT));
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(black.get()), "VipsImage");
    g_object_ref(black.get());
    EXPECT_EQ(G_OBJECT(black.get())->ref_count, 2u);
    g_object_unref(black.get());
}
