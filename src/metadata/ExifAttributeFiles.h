#pragma once
// EXIF attribute files (.xiff): the editable attributes of one image as
// quoted name/value records, saved from the EXIF list and put into the
// previewed image and its file.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

class ImageCore;
class QTreeWidget;

// The small text file of one save or load. Reads the whole file when opened;
// writes are kept until closefile puts them beside the target and renames
// them into place, so an interrupted save leaves no half-written file.
class clsFileEXIF {
public:
    bool IsOpen = false;

    bool OpenForRead(const QString& path);
    bool fEof() const;
    QString readLine();
    // Error 62 when the file ends after a name.
    void ReadEXIF(QString& name, QString& value);
    void WriteEXIF(const QString& name, const QString& value);
    bool OpenForWrite(const QString& path);
    void writeline(const QString& text);
    void closefile();

private:
    QByteArray data_;
    qsizetype pos_ = 0;
    QString target_;
    bool writing_ = false;
};

// Saves the list's editable rows to a file the user names; True when a file
// with at least one record was written.
bool fncSaveEXIF(QTreeWidget* list, ImageCore* box);
// Puts the pairs of a file the user picks into the previewed image (the box's
// Tag) and its file, updating the list; True when read to its end.
bool fncOpenEXIF(QTreeWidget* list, ImageCore* box);
