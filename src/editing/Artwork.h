#pragma once
// The hidden artwork window: frame and shadow pieces, corner ornaments, the
// mask pictures and a work box, all drawn by our own code the first time
// they are needed (the program asks at start-up). Also the task icons and the
// option-button thumbnails of the frame, shadow and mask panels.
#include "engine/ImageCore.h"

#include <QIcon>
#include <QImage>
#include <QString>
#include <array>

constexpr int kArtSets = 16; // 0..7 picture frames, 8..15 drop shadows
constexpr int kMaskCount = 8;
constexpr int kMaskWidth = 800; // every mask has this size
constexpr int kMaskHeight = 600;
constexpr int kOrnamentWidth = 18;
constexpr int kOrnamentHeight = 27;
constexpr int kArtThumbSize = 48;

struct FrameArtwork {
    // One piece set per index. Invariants fncDrawFrame relies on: the top and
    // bottom pieces of one column have equal widths; set 4's top and bottom
    // rows have equal heights.
    std::array<QImage, kArtSets> pTop_left, pTop_middle, pTop_right, pleft, pRight, pBottom_left, pBottom_middle,
        pBottom_right;
    // Extra corner ornaments of set 4, one size.
    QImage left_top, right_top, left_bottom, right_bottom;
    // Black where the photo shows through, white elsewhere.
    std::array<QImage, kMaskCount> Mask;
    // Work box for fitting a mask to a page.
    ImageCore ibTemp;
};

// The artwork, drawn on first use.
FrameArtwork& frmFrameDummy();

// A task's 16 x 16 icon by its icon key ("flip" .. "redeye"); null for other keys.
QIcon fncTaskIcon(const QString& iconKey);
// Thumbnail of an option button: artwork 0..15 (frames, then shadows) around a
// sample picture, or a mask 0..7; kArtThumbSize square. Null out of range.
QImage fncFrameThumbnail(int artIndex);
QImage fncMaskThumbnail(int maskIndex);
