// Each library loaded at its first call, hidden from the engine as on a
// machine where its package is missing: the work that needs it fails with the
// program's own error naming the package, other work goes on, nothing aborts.
// The library is hidden in a private mount namespace (unshare), the system's
// copy untouched; a build that links one of them at start cannot hide it.
#include "engine/ImageCore.h"
#include "engine/LazyLibraries.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

QString probe() { return QCoreApplication::applicationDirPath() + QStringLiteral("/late_library_probe"); }

struct ProbeRun {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString out, err;
};

// The probe with the library file hidden behind an empty one.
ProbeRun runHiding(const QString& libraryFile, const QStringList& arguments)
{
    QStringList command = {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("mount --bind /dev/null \"$0\" || exit 99; exec \"$@\""),
                           libraryFile, probe()};
    command += arguments;
    QProcess p;
    p.start(QStringLiteral("unshare"), command);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus(), p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed(),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// name -> the library's file, from the list the build writes of its declarations.
QHash<QString, QString> lateLibraryFiles()
{
    QHash<QString, QString> files;
    QFile list(QStringLiteral(LATE_LIBRARY_LIST));
    EXPECT_TRUE(list.open(QIODevice::ReadOnly)) << LATE_LIBRARY_LIST;
    for (const QByteArray& line : list.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 4 && !fields[3].isEmpty())
            files.insert(QString::fromUtf8(fields[0]), QString::fromUtf8(fields[3]));
    }
    return files;
}

bool convert(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("convert"), arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

TEST(LateLibrariesHidden, TheWorkThatNeedsOneNamesItsPackageAndNothingAborts)
{
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no private mount namespaces here (unshare -rm)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString photo = QStringLiteral(TEST_DATA_DIR "/cameras/Canon.jpg");
    const QString png = dir.filePath(QStringLiteral("page.png"));
    const QString tiff = dir.filePath(QStringLiteral("page.tif"));
    const QString cmyk = dir.filePath(QStringLiteral("cmyk.jpg"));
    ASSERT_TRUE(convert({QStringLiteral("rose:"), png}));
    ASSERT_TRUE(convert({QStringLiteral("rose:"), QStringLiteral("-compress"), QStringLiteral("lzw"), tiff}));
    ASSERT_TRUE(convert({QStringLiteral("rose:"), QStringLiteral("-colorspace"), QStringLiteral("CMYK"), cmyk}));
    const QString out = dir.filePath(QStringLiteral("out"));
    const QHash<QString, QString> files = lateLibraryFiles();

    const struct {
        const char* hidden;
        QStringList arguments;
        const char* package; // null: the work does not need it and succeeds
        long number;
    } cases[] = {
        {"jpeg", {"preview", photo}, "libjpeg62-turbo", kErrPackageMissing},
        {"jpeg", {"pdf", png, out + ".pdf"}, nullptr, 0},
        {"exiv2", {"metadata", photo}, "libexiv2-27", kErrPackageMissing},
        {"tiff", {"preview", tiff}, "libtiff6", kErrPackageMissing},
        {"tiff", {"tiff16", png, out + ".tif"}, "libtiff6", kErrPackageMissing},
        {"freeimage", {"tiff16", png, out + ".tif"}, "libfreeimage3", kErrPackageMissing},
        {"freeimage", {"metadata", photo}, nullptr, 0},
        {"vips", {"preview", cmyk}, "libvips42", kErrPackageMissing},
        // libvips cannot be loaded without GObject: the package named is the one missing.
        {"gobject", {"preview", cmyk}, "libglib2.0-0", kErrPackageMissing},
        {"gnutls", {"pdf", png, out + ".pdf"}, "libgnutls30", kErrPackageMissing},
        {"gnutls", {"tiff16", png, out + ".tif"}, nullptr, 0},
        // The scanner tells it as its reason for not opening.
        {"sane", {"scan"}, "libsane1", kErrFileAccess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 hidden: %2").arg(QLatin1String(c.hidden), c.arguments.join(' ')).toStdString());
#ifdef EXIV2_MAPPED_AT_START
        if (qstrcmp(c.hidden, "exiv2") == 0) {
            std::printf("[   NOTE   ] Exiv2 is linked at start in this build: tried in release builds only\n");
            continue;
        }
#endif
#ifdef JPEG_MAPPED_AT_START
        if (qstrcmp(c.hidden, "jpeg") == 0) {
            std::printf("[   NOTE   ] libjpeg is linked at start in this build: tried in release builds only\n");
            continue;
        }
#endif
        ASSERT_TRUE(files.contains(QLatin1String(c.hidden))) << "not loaded at its first call in this build";
        const QString file = files.value(QLatin1String(c.hidden));
        QFile::remove(out + ".pdf");
        QFile::remove(out + ".tif");
        const ProbeRun run = runHiding(file, c.arguments);
        ASSERT_EQ(run.status, QProcess::NormalExit) << run.err.toStdString();
        ASSERT_NE(run.code, 127) << "the probe links it at start: " << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QLatin1String("Sanitizer"))) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QLatin1String("runtime error"))) << run.err.toStdString();
        if (!c.package) {
            EXPECT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
            EXPECT_TRUE(run.out.endsWith(QLatin1String("ok"))) << run.out.toStdString();
            continue;
        }
        EXPECT_EQ(run.code, 1) << run.err.toStdString();
        EXPECT_EQ(run.out, QStringLiteral("error %1: %2")
                               .arg(c.number)
                               .arg(lazylibraries::missingPackageText(c.package) +
                                    (c.number == kErrPackageMissing ? QString() : QStringLiteral("."))));
        // Nothing half written where the output was asked for.
        EXPECT_FALSE(QFile::exists(out + ".pdf"));
        EXPECT_FALSE(QFile::exists(out + ".tif"));
    }
}
