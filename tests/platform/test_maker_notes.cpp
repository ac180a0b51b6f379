// A camera's maker note through the engine's single-file saves: exiftool
// reads every value as in the source photo, or finds no note at all where it
// cannot move intact, never a garbled one.
#include "Readers.h"
#include "engine/ImageCore.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Camera {
    const char* make;
    bool known; // Exiv2 decodes its note and lays it out anew
};

void PrintTo(const Camera& c, std::ostream* os) { *os << c.make; }

class MakerNoteSaves : public ::testing::TestWithParam<Camera> {};

} // namespace

TEST_P(MakerNoteSaves, ReadBackAsInTheSourceOrLeftOut)
{
    const QString photo =
        QStringLiteral(TEST_DATA_DIR "/cameras/") + QLatin1String(GetParam().make) + QStringLiteral(".jpg");
    const QJsonObject before = readers::makerNotes(photo);
    QTemporaryDir dir;
    ImageCore core;
    core.setWorkFolder(dir.path());
    core.OpenImageFile(photo);
    ASSERT_TRUE(core.ImageLoaded());
    for (const char* name : {"out.jpg", "out.tif"}) {
        const QString out = dir.filePath(QLatin1String(name));
        core.SaveImageFile(out);
        const QJsonObject after = readers::makerNotes(out);
        // A JPEG's EXIF block keeps even an unknown note where the source had
        // it; in a TIFF it would move, so it is left out.
        if (GetParam().known || QByteArray(name) == "out.jpg")
            EXPECT_EQ(after, before) << name << QJsonDocument(after).toJson().toStdString();
        else
            EXPECT_TRUE(after.isEmpty()) << name << QJsonDocument(after).toJson().toStdString();
        const QString said = readers::exiftoolWarnings(out);
        EXPECT_FALSE(said.contains(QStringLiteral("maker"), Qt::CaseInsensitive)) << name << said.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cameras, MakerNoteSaves,
                         ::testing::Values(Camera{"Canon", true}, Camera{"Nikon", true}, Camera{"Minolta", true},
                                           Camera{"Olympus", true}, Camera{"Pentax", true}, Camera{"Panasonic", true},
                                           Camera{"Ricoh", false}, Camera{"Sanyo", false}),
                         [](const ::testing::TestParamInfo<Camera>& info) { return std::string(info.param.make); });
