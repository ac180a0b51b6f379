#pragma once
// Push buttons with a small picture left of their caption. The caption is
// padded with leading blanks to leave room; each paint draws the button
// off-screen, lays the picture into it with a bitwise AND (white leaves the
// button as it is) and copies the result to the screen in one step.
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <future>

class QFontMetrics;
class QLabel;
class QPushButton;
class QWidget;

// A picture of our resources, ":/controls/icons/<name>.png" (picAddToQueue,
// IconEditbar0, imgFolder, ...); a null pixmap for an unknown name.
QPixmap controlIcon(const QString& name);
// A hidden picture box named name holding that picture.
QLabel* makePictureBox(QWidget* parent, const QString& name);
// The same holding picture, decoded already.
QLabel* makePictureBox(QWidget* parent, const QString& name, const QImage& picture);
// The pictures of names, by name, decoded on a thread of their own while the
// caller goes on (without a thread to spare, when the result is first asked
// for). Called once the application object exists.
std::future<QHash<QString, QImage>> fncDecodeControlPictures(const QStringList& names);

// Gives the button the picture of pictureBox. The picture box is set up
// (button's font, white background, sized to its picture, hidden) and must
// stay alive while attached; if it goes away the button paints plain.
// Attaching an attached button only replaces its picture.
void subAttachButtonPicture(QPushButton* button, QLabel* pictureBox);
// Back to a plain button; the padded caption stays.
void subDetachButtonPicture(QPushButton* button);
bool buttonPictureAttached(const QPushButton* button);

// The caption with leading blanks until its width reaches the button width
// less 5 pixels (caption with a mnemonic "&") or 11; at least one blank.
QString fncPadButtonCaption(const QString& caption, int buttonWidth, const QFontMetrics& metrics);
// The narrowest width, not below minimum, at which the button shows each of
// captions whole and clear of a picture pictureWidth wide at its left: as
// set (centred, its blanks included) and as padded on attaching.
int fncPicturedButtonWidth(const QPushButton* button, const QStringList& captions, int pictureWidth, int minimum);
// Top of the picture: half the client height less half the picture height,
// rounded to the nearest whole number, halves to even.
int fncButtonPictureTop(int clientHeight, int pictureHeight);
