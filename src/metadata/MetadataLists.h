#pragma once
// Filling the EXIF and IPTC lists from the image in a box.
#include <QString>

class ImageCore;
class QTreeWidget;

// The list's "Tag" property receives path.
// One row per EXIF attribute of the box's image (name, value as text): the
// Image group, then the Photo group, each by tag number. With no image the
// list is left alone. Errors go to the error report.
void ReadFileEXIFInfo(ImageCore* box, QTreeWidget* list, const QString& path);
// The IPTC rows of the box's image, "Caption" first, then the other datasets in
// their order. With no image the list is left alone.
void ReadFileIPTCInfo(ImageCore* box, QTreeWidget* list, const QString& path);

