#pragma once
// The option panels of the editing tasks: every control of the sixteen panels
// and of the shared strip below them, built into the panes the main window
// made, and the pair that reads a task's record from its panel and shows one
// in it. What a change means is wired by the edit session (EditSession.h).
#include "editing/TaskRecord.h"

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>
#include <array>
#include <functional>

struct TaskOptionsType;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QWidget;

// Index of each panel in the main window's taskPanels.
enum TaskPanelIndex : int {
    kPanelContrast = 0,
    kPanelBrightness,
    kPanelSharpen,
    kPanelBlur,
    kPanelFlip,
    kPanelResize,
    kPanelRotate,
    kPanelCrop,
    kPanelWatermark,
    kPanelText,
    kPanelNothing,
    kPanelCanvas,
    kPanelFrame,
    kPanelMask,
    kPanelShadow,
    kPanelRedEye,
};

struct TaskPanelControls {
    // Flip
    std::array<QRadioButton*, 2> optFlip{};
    // Rotate
    QLineEdit* txtDegrees = nullptr;
    QScrollBar* sbDegrees = nullptr;
    std::array<QPushButton*, 4> cmdAngle{};
    QCheckBox* chkRotateResample = nullptr;
    // Resize
    std::array<QRadioButton*, 2> optResize{};
    QWidget* frameResize = nullptr;
    QLineEdit* txtResizeWidth = nullptr;
    QLineEdit* txtResizeHeight = nullptr;
    QCheckBox* chkResizeRatio = nullptr;
    QWidget* FrameScale = nullptr;
    QLineEdit* txtScale = nullptr;
    QCheckBox* chkResizeResample = nullptr;
    // Blur, Sharpen, Contrast, Brightness
    QSlider* sldBlur = nullptr;
    QLabel* lblBlur = nullptr;
    QSlider* sldSharpen = nullptr;
    QLabel* lblSharpen = nullptr;
    QSlider* sldContrast = nullptr;
    QLabel* lblContrastValue = nullptr;
    QCheckBox* chkConRed = nullptr;
    QCheckBox* chkConGreen = nullptr;
    QCheckBox* chkConBlue = nullptr;
    QSlider* sldBrightness = nullptr;
    QLabel* lblBrightessValue = nullptr;
    QCheckBox* chkBrRed = nullptr;
    QCheckBox* chkBrGreen = nullptr;
    QCheckBox* chkBrBlue = nullptr;
    // Crop
    std::array<QRadioButton*, 2> optCropSelect{};
    QWidget* frameCropFixed = nullptr;
    QLineEdit* txtCropLeft = nullptr;
    QLineEdit* txtCropTop = nullptr;
    QLineEdit* txtCropRight = nullptr;
    QLineEdit* txtCropBot = nullptr;
    QComboBox* cmbCrop = nullptr;
    QWidget* frameCropMouse = nullptr;
    QPushButton* chkCropMouse = nullptr;
    QLabel* lblSelectRegionStart = nullptr;
    QLabel* lblSelectRegionEnd = nullptr;
    // Watermark
    QPushButton* cmdSelectMerge = nullptr;
    QWidget* picWatermarkImageContainer = nullptr;
    QLabel* picWatermarkImage = nullptr;
    QLabel* lblWatermarkResolution = nullptr;
    QCheckBox* chkWatermarkTransparent = nullptr;
    QWidget* picTransparentOptions = nullptr;
    QPushButton* picWatermarkTransparentColor = nullptr;
    QPushButton* chkWatermarkTransparentColor = nullptr;
    QSlider* sldWatermarkTransparency = nullptr;
    QLabel* lblWatermarkTransparency = nullptr;
    // Text
    QLineEdit* txtDraw = nullptr;
    QPushButton* chkTextBold = nullptr;
    QPushButton* chkTextItalic = nullptr;
    QPushButton* chkTextUnderline = nullptr;
    QPushButton* cmdTextColor = nullptr;
    QPushButton* cmdTextBackground = nullptr;
    QCheckBox* chkTransparent = nullptr;
    QCheckBox* chkAntiAlias = nullptr;
    QWidget* picTextOrientation = nullptr;
    std::array<QRadioButton*, 2> OptTextOrientation{};
    QWidget* picTextAlignment = nullptr;
    std::array<QRadioButton*, 3> OptTextAlignment{};
    QWidget* picTextOrientationCustom = nullptr;
    QLineEdit* txtTextAngle = nullptr;
    QScrollBar* vsbTextAngle = nullptr;
    // Canvas: 0 top, 1 left, 2 right, 3 bottom
    std::array<QLineEdit*, 4> txtCanvasCustom{};
    // Frame
    std::array<QRadioButton*, 2> OptFrameStyle{};
    QWidget* picFrameImage = nullptr;
    std::array<QRadioButton*, 8> OptFrameImage{};
    QCheckBox* chkFrameImageResizeCanvas = nullptr;
    QWidget* picFrameColor = nullptr;
    QLineEdit* txtFrameSize = nullptr;
    QScrollBar* vsFrameSize = nullptr;
    // Mask, Shadow, Red-eye, none
    std::array<QRadioButton*, 8> OptMask{};
    QCheckBox* chkMaskTransparent = nullptr;
    QSlider* sldMask = nullptr;
    QLabel* lblMask = nullptr;
    std::array<QRadioButton*, 8> OptShadow{};
    QPushButton* chkRedEye = nullptr;
    QLabel* lblNothing = nullptr;
    // Shared strip below the panels
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdOK = nullptr;
    QWidget* FrameBackColor = nullptr;
    QPushButton* picCropBackColor = nullptr;
    QPushButton* chkCropBackColor = nullptr;
    QWidget* picLocation = nullptr;
    QPushButton* chkSelectLocation = nullptr;
    QLabel* lblSelectLocation = nullptr;
    // The combos the window made and handed to subBuildTaskPanels.
    QComboBox* cboMergeStyle = nullptr;
    QComboBox* ComboFilter = nullptr;
    QComboBox* cboPosition = nullptr;
    QComboBox* comboFontSize = nullptr;
    QComboBox* ComboFontFamily = nullptr;
};

// What a task's record takes from the preview rather than from its panel.
struct TaskPanelPlace {
    bool fitted = false;              // the preview is fitted to its box (watermark p8, text p2)
    std::array<int, 4> cropCorners{}; // crop by mouse: p2..p5
    QSize cropView;                   // crop on a fitted view: the view box (p6, p7); invalid: none
    QPoint location;                  // watermark at a point (p7, p6), text at a point (p16, p17 + half the size)
    QString watermarkFile;            // p4
    int textAlignment = 0;            // text p5 when no alignment button is checked
};

// The record of task code as its panel shows it. A number box that holds no
// number reads as 0 where the processor takes a short, else as typed.
TaskRecord fncReadTaskRecord(const TaskPanelControls& c, int code, const TaskPanelPlace& place);
// Shows a record (as fncReadTaskRecord makes them) in its task's panel; what
// comes from the preview goes into place.
void subShowTaskRecord(TaskPanelControls& c, const TaskRecord& task, TaskPanelPlace& place);
// The stored options of task code as a record (what of them a record holds;
// fields the options lack are read from the panel), the picture size for
// the boxes that start at it.
TaskRecord fncStoredTaskRecord(const TaskPanelControls& c, int code, const TaskOptionsType& o, QSize picture);
// A number typed into a task box as a short; text that is not one, or does
// not fit, reads as 0, any other failure is reported.
qint16 fncPanelShort(const QString& text);

// Moves inner to the middle of outer's contents (to its top or left where it is larger).
void subCenterPicture(QWidget* outer, QWidget* inner);

// Builds the controls into the sixteen panes and the strip (Preview, Confirm,
// the back-colour and location strips; reset and original-image buttons are
// the caller's and are placed into the strip). Combos whose lists the window
// fills are passed in and placed.
void subBuildTaskPanels(TaskPanelControls& c, const std::array<QWidget*, 16>& panels, QWidget* strip,
                        QPushButton* cmdReset, QPushButton* cmdOriginalImage, QComboBox* cboMergeStyle,
                        QComboBox* ComboFilter, QComboBox* cboPosition, QComboBox* comboFontSize,
                        QComboBox* ComboFontFamily);

// Panels and strip are laid out by their own layouts from their texts in the
// current font: the narrowest width at which all of them fit, and sizing each
// to a width (its height follows from its contents).
int fncTaskPanelsMinimumWidth(const std::array<QWidget*, 16>& panels, QWidget* strip);
void subSizeTaskPanels(const std::array<QWidget*, 16>& panels, QWidget* strip, int width);

// Combo boxes, spin boxes, sliders and scroll bars under root take a wheel
// turn only while they have the focus; otherwise it goes on to their parents,
// so turning the wheel over a scrolled pane scrolls it and changes nothing.
void subWheelOnlyWithFocus(QWidget* root);

// A colour swatch: its stored value (0x00BBGGRR or a system colour code) and its look.
void subSetSwatchColour(QPushButton* swatch, qint32 colour);
qint32 fncSwatchColour(const QPushButton* swatch);
// A stored colour as the screen shows it (system colour codes resolved).
QColor fncColourOfValue(qint32 colour);

// Index of the checked button of a group of option buttons; -1 when none.
int fncCheckedIndex(QRadioButton* const* buttons, int count);
