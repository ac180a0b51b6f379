#pragma once
// Anti-aliased circles, arcs and lines for the clock greeting: drawn pixel by
// pixel on a target image (the "device context" operations, ...GP), or into a
// 32-bit pixel array taken from a bitmap and written back in one step (...DIB).
// Coordinates are pixels, y growing downwards; angles are degrees; colours
// are 0x00BBGGRR values or system colours (0x80000000 + index).
#include <QtGlobal>
#include <vector>

class QImage;

class clsDemoClock {
public:
    clsDemoClock() = default;
    clsDemoClock(const clsDemoClock&) = delete;
    clsDemoClock& operator=(const clsDemoClock&) = delete;

    // Copies bitmap's pixels (width x height, at least 1 each) into the array.
    void DIB(QImage* deviceContext, QImage* bitmap, qint32 width, qint32 height);
    void CircleGP(QImage* deviceContext, qint32 centreX, qint32 centreY, qint32 radiusX, qint32 radiusY, qint32 color,
                  qint32 density);
    // Angle 0 at the top, growing clockwise.
    void ArcGP(QImage* deviceContext, qint32 centreX, qint32 centreY, qint32 radiusX, qint32 radiusY, float startAngle,
               float endAngle, qint32 color, qint32 density);
    void CircleDIB(qint32 centreX, qint32 centreY, qint32 radiusX, qint32 radiusY, qint32 color, qint32 density);
    // Angle 0 at the bottom, growing counter-clockwise: ArcGP mirrored top to bottom.
    void ArcDIB(qint32 centreX, qint32 centreY, qint32 radiusX, qint32 radiusY, float startAngle, float endAngle,
                qint32 color, qint32 density);
    void SetRGBComponents(qint32 color);
    void LineGP(QImage* deviceContext, qint16 x1, qint16 y1, qint16 x2, qint16 y2, qint32 color);
    void LineDIB(qint16 x1, qint16 y1, qint16 x2, qint16 y2, qint32 color);
    // Writes the array back into the bitmap given to DIB.
    void Array2Pic();

    bool isDIBReady() const { return DIBReady; }
    qint32 drawColor() const { return DrawColor; }

private:
    static qint32 TranslateColor(qint32 color, qint32 palette);
    void CreateDIBArray();
    static float AngleStep(qint32 radius, qint32 density);
    void BlendPixelGP(int x, int y, int strength);
    void BlendPixelDIB(int x, int y, int strength);
    // The 2 x 2 pixels around a sample at (sx, sy), on the target or in the array.
    void Splat(float sx, float sy, bool toArray);
    void Blend(int x, int y, int strength, bool toArray);
    void Notice(const char* operation);

    std::vector<quint32> DIBPixels;
    bool DIBReady = false;
    qint32 RedPart = 0, GreenPart = 0, BluePart = 0;
    qint32 DrawColor = 0;
    QImage* TargetDC = nullptr;
    qint32 DIBWidth = 0, DIBHeight = 0;
    QImage* TargetBitmap = nullptr;
};
