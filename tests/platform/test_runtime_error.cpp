/*
 * Checks that a caught RuntimeError still tells where it was first raised: line, file and
 * function. Helpers note the line they are about to raise from in a global, and the tests compare
 * that with what the caught error reports. Later tests provoke refusals inside the engine, where
 * the line cannot be known here, so they match file and function names instead.
 */
#include "engine/FileReplace.h"
#include "engine/ImageCore.h"
#include "engine/RuntimeError.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

int g_raisedAt = 0;

[[noreturn]] void raiseFileNotFound()
{
    // Must stay directly above the raise: __LINE__ + 1 means the next line, so anything inserted
    // between the two makes the tests expect the wrong place.
    g_raisedAt = __LINE__ + 1;
    RAISE_ERROR(kErrFileNotFound, QStringLiteral("File not found"));
}

int g_thrownAt = 0;

[[noreturn]] void throwWithoutTheMacro()
{
    g_thrownAt = __LINE__ + 1;
    throw RuntimeError(kErrFileAccess, QStringLiteral("Path/File access error"));
}

// A caller that adds what it was doing, as the save and load paths do.
[[noreturn]] void rewordAndRethrow()
{
    try {
        raiseFileNotFound();
    } catch (const RuntimeError& e) {
        // Handing on e.where() keeps the first location; the line of this throw would fail the
        // rethrow test.
        throw RuntimeError(e.number(), QStringLiteral("Saving page 1: ") + e.description(), e.where());
    }
}

bool endsWith(const char* text, const char* tail)
{
    const std::string s(text);
    const std::string t(tail);
    // The size test comes first because the subtraction is unsigned: a 5-character text and a
    // 22-character tail would wrap to a huge offset, and compare would throw.
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

} // namespace

TEST(RuntimeErrorLocation, EveryRaiseCarriesItsOwnLineAndFile)
{
    struct Case {
        const char* name;
        void (*raise)();
        // A pointer, because the globals are still 0 when the table is built; each is set only
        // when its function runs.
        const int* line;
    } cases[] = {{"RAISE_ERROR", &raiseFileNotFound, &g_raisedAt},
                 {"plain throw", &throwWithoutTheMacro, &g_thrownAt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            ADD_FAILURE() << "nothing raised";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.line(), *c.line);
            EXPECT_TRUE(endsWith(e.where().file_name(), "test_runtime_error.cpp")) << e.where().file_name();
        }
    }
}

TEST(RuntimeErrorLocation, ARethrowKeepsTheFirstLine)
{
    try {
        try {
            raiseFileNotFound();
        } catch (const RuntimeError&) {
            throw; // passed on unchanged
        }
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.line(), g_raisedAt);
    }
    try {
        rewordAndRethrow();
        ADD_FAILURE() << "nothing raised";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.description(), "Saving page 1: File not found");
        EXPECT_EQ(e.line(), g_raisedAt);
        // A copy keeps it too (errors are stored and handed on later).
        const RuntimeError copy = e;
        EXPECT_EQ(copy.line(), g_raisedAt);
    }
}

TEST(RuntimeErrorLocation, AWriteErrorNamesTheStepThatFailedNotTheHelperThatRaised)
{
    QTemporaryDir dir;
    // An existing folder under the target's name is what makes the constructor below raise.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    try {
        filereplace::BesideFile out(dir.filePath("folder"));
        ADD_FAILURE() << "a folder was accepted as a target";
    } catch (const filereplace::WriteError& e) {
        EXPECT_EQ(e.number(), filereplace::kErrWrite);
        EXPECT_GT(e.line(), 0);
        EXPECT_TRUE(endsWith(e.where().file_name(), "FileReplace.cpp")) << e.where().file_name();
        // Raised through the shared helper, located where the helper was called.
        EXPECT_EQ(std::string(e.where().function_name()).find("fail("), std::string::npos)
            << e.where().function_name();
    }
}

TEST(RuntimeErrorLocation, AnEditsRefusalNamesTheEditNotItsCheck)
{
    ImageCore empty;
    ImageCore small;
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // With a picture loaded, the zero width is the reason for refusal, not a missing image.
    small.setBitmapHandle(picture);
    struct Case {
        const char* name;
        // The lambdas capture the cores by reference, which a plain function pointer could not
        // hold.
        std::function<void()> edit;
        long number;
        const char* file;
        const char* member;
    } cases[] = {
        {"no image to resize", [&] { empty.ResizeTo(5, 5); }, kErrNoImage, "ImageEditing.cpp", "ResizeTo"},
        {"no image to flip", [&] { empty.FlipImage(0); }, kErrNoImage, "VipsEditing.cpp", "FlipImage"},
        {"a size of no pixels", [&] { small.ResizeTo(0, 5); }, kErrBadArgument, "ImageEditing.cpp", "ResizeTo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.edit();
            ADD_FAILURE() << "nothing raised";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_TRUE(endsWith(e.where().file_name(), c.file)) << e.where().file_name();
            const std::string function = e.where().function_name();
            // The text of function_name() depends on the compiler and may be a whole signature, so
            // the member's name is searched for, not compared.
            EXPECT_NE(function.find(c.member), std::string::npos) << function;
        }
    }
}
