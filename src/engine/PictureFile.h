#pragma once
// A picture opened once for reading, then read only through that descriptor.
// Opening a pipe by name waits for a writer for ever (Cancel cannot reach a
// thread stuck in open()), reading a device may never end, and a check by
// name followed by an open by name reads whatever was swapped in between. So
// the file is opened without waiting and without following a last link
// (O_RDONLY|O_NONBLOCK|O_NOFOLLOW|O_CLOEXEC), and only a regular file is kept.
#include <QFile>
#include <QString>

namespace picturefile {

// Opens path into file (a QFile on the descriptor, closed with it). Raises
// kErrFileNotFound when nothing or a folder is there, kErrFileAccess with a
// plain message naming path for anything that is not a regular file, or a
// link this user should not follow.
//
// A link is followed, through the link itself (never looked up again by
// name), where the kernel would follow it for this user: in a folder only its
// owner may write any link; in a sticky world-writable folder a link of the
// user's own or of the folder's owner; elsewhere only a link of the user's own.
// extra is added to ReadOnly (Unbuffered). A descriptor's name (descriptorPath)
// opens the file that descriptor holds again, without any name lookup.
void open(QFile& file, const QString& path, QIODevice::OpenMode extra = {});
// The same without raising: empty when opened, else why not (number, when
// given, receives the error number open would raise).
QString tryOpen(QFile& file, const QString& path, QIODevice::OpenMode extra = {}, long* number = nullptr);

// A name that reaches the very file open in file, for the libraries that
// only open by name (libtiff, FreeImage, libvips, Exiv2). Valid while file is open.
QString descriptorPath(const QFile& file);
// The file's own name for a descriptor's name made above (its extension
// still tells formats without a signature); any other path as it is.
QString ownName(const QString& path);

} // namespace picturefile
