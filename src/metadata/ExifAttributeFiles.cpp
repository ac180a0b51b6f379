/*
 * Saves the keyed rows of the EXIF list to a .xiff text file and loads such a file back into an
 * image and its list. clsFileEXIF works on a copy of the whole file in data_: reading fills it on
 * opening and moves pos_ through it, while writing collects records there until closefile puts
 * them on disk. A file object is therefore opened for one direction, used, and closed. Loading
 * goes in stages: all records are read, then the image is updated, and the list follows only if
 * that succeeded.
 */
#include "metadata/ExifAttributeFiles.h"

#include "controls/ListViewHelpers.h"
#include "foundation/CommonDialogs.h"
#include "foundation/ErrorHandling.h"
#include "metadata/ExifAttributes.h"
#include "metadata/ExifValueTexts.h"
#include "metadata/MetadataLists.h"
#include "metadata/MetadataServices.h"
#include "metadata/MetadataWriter.h"
#include "engine/FileNames.h"
#include "engine/FileReplace.h"
#include "engine/ImageCore.h"
#include "platform/UiService.h"

#include <QIcon>
#include <QTreeWidget>
#include <utility>
#include <vector>

namespace {

// A field in quotes, a quote inside doubled: the reader takes it back as it was.
QByteArray record(const QString& field) { return '"' + field.toLocal8Bit().replace('"', "\"\"") + '"'; }

} // namespace

// The file is read whole here and later reads work from memory. After a failed open data_ is empty
// and fEof() is true at once, so a loop on fEof() ends without reading.
bool clsFileEXIF::OpenForRead(const QString& path)
{
    QFile file(path);
    IsOpen = file.open(QIODevice::ReadOnly);
    writing_ = false;
    data_ = IsOpen ? file.readAll() : QByteArray();
    pos_ = 0;
    return IsOpen;
}

// A file open for writing counts as being at its end, so the read methods leave the collected
// records alone.
bool clsFileEXIF::fEof() const { return !IsOpen || writing_ || fncExifFileAtEnd(data_, pos_); }

// Returns the raw line with any quotes left in place. With "ab\r\ncd" the first call finds the
// break at 3, drops the "\r", returns "ab" and sets pos_ to 4. The second finds no break, returns
// "cd" and sets pos_ to 7, one past the size of 6, which is why the check at the top uses >=.
QString clsFileEXIF::readLine()
{
    if (!IsOpen || writing_ || pos_ >= data_.size())
        return QString();
    qsizetype end = data_.indexOf('\n', pos_);
    if (end < 0)
        end = data_.size();
    QByteArray line = data_.mid(pos_, end - pos_);
    if (line.endsWith('\r'))
        line.chop(1);
    pos_ = end + 1;
    return QString::fromLocal8Bit(line);
}

// At the end of the file both arguments keep what they held. A name without a value raises
// kErrPastEnd, the one error fncOpenEXIF turns into a message of its own.
void clsFileEXIF::ReadEXIF(QString& name, QString& value)
{
    if (fEof())
        return;
    fncReadExifFileField(data_, pos_, name);
    if (!fncReadExifFileField(data_, pos_, value))
        RAISE_ERROR(kErrPastEnd, QStringLiteral("Input past end of file"));
}

// Adds one line with both fields quoted: Artist with the value A "B" becomes "Artist","A ""B""".
// Unless the file is open for writing, the call does nothing.
void clsFileEXIF::WriteEXIF(const QString& name, const QString& value)
{
    if (IsOpen && writing_)
        data_ += record(name) + ',' + record(value) + "\r\n";
}

// Nothing is written yet: the check object goes out of scope without a commit, and a RuntimeError
// from it becomes a false result.
bool clsFileEXIF::OpenForWrite(const QString& path)
{
    // The target must be one the replacement takes (checked without opening
    // it); the records go in when the file is closed.
    try {
        filereplace::BesideFile check(path);
        IsOpen = true;
    } catch (const RuntimeError&) {
        IsOpen = false;
    }
    writing_ = IsOpen;
    target_ = path;
    data_.clear();
    pos_ = 0;
    return IsOpen;
}

// Adds a single quoted field on a line of its own, unlike the name and value pair of WriteEXIF.
void clsFileEXIF::writeline(const QString& text)
{
    if (IsOpen && writing_)
        data_ += record(text) + "\r\n";
}

// This is where collected records reach the disk, with commit() after everything is written. For a
// file open for reading it only drops the data.
void clsFileEXIF::closefile()
{
    if (IsOpen && writing_) {
        filereplace::BesideFile out(target_);
        out.write(data_);
        out.commit();
    }
    IsOpen = false;
    writing_ = false;
    data_.clear();
}

bool fncSaveEXIF(QTreeWidget* list, ImageCore* box)
{
    return trapErrors(
        QStringLiteral("modMetadata.fncSaveEXIF"),
        [&]() -> bool {
            if (list->topLevelItemCount() == 0 || !box->ImageLoaded())
                return false;
            QString path = fncSaveFileName(
                {QStringLiteral("Save EXIF Information to file"), QStringLiteral("EXIF File (*.xiff)|*.xiff"), 5});
            if (path.isEmpty())
                return false;
            // The last five characters are compared without regard to case: "a.XIFF" stays as it
            // is, while "a.txt" becomes "a.txt.xiff".
            if (path.right(5).toLower() != QLatin1String(".xiff"))
                path += QStringLiteral(".xiff");
            clsFileEXIF file;
            file.OpenForWrite(path);
            int written = 0;
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* row = list->topLevelItem(i);
                // The stored key is written rather than the heading shown in column 0, because
                // fncOpenEXIF finds rows by that key. Rows without a key are not saved.
                const QString key = row->data(0, KeyRole).toString();
                if (key.isEmpty())
                    continue;
                file.WriteEXIF(key, row->text(1));
                ++written;
            }
            // Clearing IsOpen also makes any later closefile() skip its write.
            if (written == 0) {
                // Nothing to keep: no file is made.
                file.IsOpen = false;
                MsgBox(QStringLiteral("There is no user editable EXIF attributes in this current image!\r\n"
                                      "Either create new attribute or select another image having editable attribute."),
                       vbOKOnly | vbInformation, AppTitle);
                return false;
            }
            file.closefile();
            return true;
        },
        false);
}

bool fncOpenEXIF(QTreeWidget* list, ImageCore* box)
{
    return trapErrors(
        QStringLiteral("modMetadata.fncOpenEXIF"),
        [&]() -> bool {
            // The dialogs let events run: the preview may show another picture when they return.
            const QString target = box->Tag();
            if (list->topLevelItemCount() > 0 &&
                MsgBox(QStringLiteral("Loading a .xiff will only overwrite user editable EXIF attributes!\r\n"
                                      "Do you want to continue?"),
                       vbYesNo | vbInformation, AppTitle) == vbNo)
                return false;
            const QString path = fncOpenFileName(
                {QStringLiteral("Open EXIF .xiff file"), QStringLiteral("EXIF file (*.xiff)|*.xiff"), 5});
            // An empty tag means there is no picture to take the attributes.
            if (path.isEmpty() || target.isEmpty())
                return false;
            // The tag read before the dialogs is compared with the present one, so the records
            // cannot go to a picture the user did not mean.
            if (box->Tag() != target) {
                MsgBox(QStringLiteral("Another picture was shown while the dialog was open.\r\nNothing was changed."),
                       vbOKOnly | vbExclamation, AppTitle);
                return false;
            }
            clsFileEXIF file;
            file.OpenForRead(path);
            // Every record is read before anything changes: a damaged file changes nothing.
            std::vector<std::pair<QString, QString>> pairs;
            while (!file.fEof()) {
                QString name, value;
                try {
                    file.ReadEXIF(name, value);
                } catch (const RuntimeError& e) {
                    // Other errors pass on to trapErrors.
                    if (e.number() != kErrPastEnd)
                        throw;
                    MsgBox(QStringLiteral("The EXIF file %1 ends after the name of the attribute \"%2\", without "
                                          "its value.\r\nNothing was changed.")
                               .arg(fncShownPath(path), name.trimmed()),
                           vbOKOnly | vbInformation, AppTitle);
                    return false;
                }
                pairs.emplace_back(name, value);
            }
            QString refusal;
            // The image comes before the list: if the update is refused, the rows still show the
            // old values. A refusal without a text ends quietly.
            if (!fncUpdateAttributes(target, pairs, box, &refusal)) {
                if (!refusal.isEmpty())
                    MsgBox(refusal, vbOKOnly | vbInformation, AppTitle);
                return false;
            }
            for (const auto& [name, value] : pairs) {
                QTreeWidgetItem* match = nullptr;
                // Keys are compared without regard to case and the first match ends the search. A
                // name that occurs twice in the file finds its own row the second time, so the
                // later value stays.
                for (int i = 0; i < list->topLevelItemCount() && !match; ++i)
                    if (list->topLevelItem(i)->data(0, KeyRole).toString().toLower() == name.toLower())
                        match = list->topLevelItem(i);
                if (!match) {
                    // Creating the item with the list as parent appends it and makes the list its
                    // owner.
                    match = new QTreeWidgetItem(list);
                    const QString shown = fncFormattedAttributed(name.trimmed());
                    // A name without a display form is shown as it stands in the file. The key
                    // stored next lets fncSaveEXIF write the new row and later loads find it.
                    match->setText(0, shown.isEmpty() ? name : shown);
                    match->setData(0, KeyRole, name);
                    match->setData(0, TagRole, name);
                    match->setData(0, MetadataIconRole, 1);
                    match->setIcon(0, QIcon(QStringLiteral(":/controls/icons/picMetadataEdit.png")));
                }
                match->setText(1, value);
            }
            file.closefile();
            return true;
        },
        false);
}
