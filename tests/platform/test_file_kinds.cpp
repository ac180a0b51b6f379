/*
 * Checks the engine's file extension decisions against words each must take and words each must
 * refuse. Every row of one table pairs a decision function with its two lists, and gtest turns
 * each row into a test of its own. The single test body calls the function through the row's
 * pointer, so a further decision needs only a further row.
 */
#include "engine/FileKinds.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Each decision's list, and near names it must refuse: "jpe" is in some lists
// and not others, a leading dot or blanks are no extension.
struct KindCase {
    const char* name;
    bool (*decide)(const QString&);
    std::vector<const char*> taken;
    std::vector<const char*> refused;
};

const std::vector<KindCase>& kindCases()
{
    // Built on the first call and shared afterwards, so the table is ready whenever gtest asks for
    // its rows.
    static const std::vector<KindCase> cases = {
        {"Png", fncIsPngExtension, {"png", "PNG", "Png"}, {".png", "pn", "pngx", "jpg", ""}},
        {"EngineLoaded",
         fncIsEngineLoadedExtension,
         {"tif", "TIFF", "jpg", "Jpeg", "psd", "bmp", "PCX", "gif", "png"},
         {"jpe", "JPE", ".tif", "pdf", "wbmp", "emf", ""}},
        {"BoxPreview", fncIsBoxPreviewExtension, {"tif", "tiff", "JPG", "jpeg"}, {"jpe", "png", "psd", ".jpg", "tif "}},
        {"SaveAs",
         fncIsSaveAsExtension,
         {"jpg", "jpeg", "JPE", "png", "bmp", "tif", "tiff"},
         {"gif", "psd", "pdf", ".jpg", ""}},
        {"CommonPicture",
         fncIsCommonPictureExtension,
         {"tiff", "tif", "gif", "jpeg", "jpg", "jpe", "PNG", "bmp", "EMF", "wmf"},
         {"psd", "pcx", "wbmp", ".wmf", ""}},
    };
    return cases;
}

class FileKindsTest : public testing::TestWithParam<KindCase> {};

TEST_P(FileKindsTest, TakesItsListInAnyCaseAndNothingElse)
{
    const KindCase& c = GetParam();
    for (const char* ext : c.taken)
        EXPECT_TRUE(c.decide(QString::fromLatin1(ext))) << c.name << " should take " << ext;
    // The quotes make an empty word or the trailing blank of "tif " visible in a failure.
    for (const char* ext : c.refused)
        EXPECT_FALSE(c.decide(QString::fromLatin1(ext))) << c.name << " should refuse \"" << ext << '"';
}

INSTANTIATE_TEST_SUITE_P(Decisions, FileKindsTest, testing::ValuesIn(kindCases()),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

} // namespace
