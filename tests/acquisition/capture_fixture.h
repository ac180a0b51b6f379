/*
 * Gives capture tests a main window whose screen grabber is replaced by a lambda returning a
 * generated picture. SetUp builds that picture, installs the grabber and points the capture
 * settings at a folder for the test; TearDown undoes the first two in reverse. Tests then compare
 * what reached the preview or the TIFF file with the same picture, through the helpers here.
 */
#pragma once
// A main window with an injected screen: the grab returns a known picture of
// the screen's size (a distinct colour per pixel position), so captures are
// checked pixel by pixel without a real desktop.
#include "../mainwindow/main_form_fixture.h"
#include "BasketRows.h"
#include "acquisition/RegionPicker.h"
#include "acquisition/ScreenGrab.h"
#include "acquisition/frmCapture.h"
#include "basket/BasketItem.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/BasketView.h"
#include "platform/ImageBox.h"

#include <QFile>
#include <QFileInfo>
#include <tiffio.h>

class CaptureTest : public MainFormTest {
protected:
    QImage screen;
    QString captureFolder;

    void SetUp() override
    {
        MainFormTest::SetUp();
        const QSize size = fncScreenSizeInPixels();
        ASSERT_FALSE(size.isEmpty());
        screen = QImage(size, QImage::Format_RGB32);
        // Red and green repeat every 256 pixels, so blue carries the block: (300, 260) gives red
        // 44, green 4, blue 1 + 16 * 1 = 17. Colours stay distinct up to 4096 pixels each way.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                screen.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256 + 16 * (y / 256)) % 256));
        // The lambda reads the member at each grab, so a test that repaints the picture changes
        // the next capture. It holds this, hence the reset in TearDown.
        setScreenGrabber([this] { return screen; });
        captureFolder = folder(QStringLiteral("captures"));
        SettingsRecord.CaptureOptions.Folder = captureFolder + QLatin1Char('/');
        SettingsRecord.CaptureOptions.GenericName = QStringLiteral("Captured");
    }
    void TearDown() override
    {
        if (fCaptureRectangle* picker = CaptureRectangleIfLoaded())
            delete picker;
        setScreenGrabber({});
        MainFormTest::TearDown();
    }

    // The pixels of a TIFF file through libtiff (RGBA, top row first).
    static QImage readTiff(const QString& path)
    {
        TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "r");
        if (!t)
            return QImage();
        uint32_t w = 0, h = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        std::vector<uint32_t> raster(size_t(w) * h);
        QImage out;
        if (TIFFReadRGBAImageOriented(t, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
            out = QImage(int(w), int(h), QImage::Format_RGB32);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const uint32_t p = raster[size_t(y) * w + x];
                    // libtiff packs red in the low byte, unlike QRgb, so the channels are taken
                    // apart and repacked.
                    out.setPixel(int(x), int(y), qRgb(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)));
                }
        }
        TIFFClose(t);
        return out;
    }

    static bool samePixels(const QImage& a, const QImage& b)
    {
        // Converting both to RGB32 keeps a difference in storage format from counting as a
        // difference in pixels.
        return a.size() == b.size() &&
               a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
    }

    QModelIndex lastBasketRow() const
    {
        const int n = basketrows::rowCount(form->basketPane()->lvPages);
        return n ? basketrows::rowAt(form->basketPane()->lvPages, n - 1) : QModelIndex();
    }
};
