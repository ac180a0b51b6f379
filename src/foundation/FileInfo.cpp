/*
 * Builds a description of one file from the file system and keeps it in the object. setFilePath
 * checks the path, wipes the old state and hands over to RefreshInfo, which fills names, size,
 * times, type name and flags; the icon waits until it is first asked for. The attribute setters
 * change the recorded flags, and two of them also change permission bits through writeAttributes.
 * The static helpers work without a described file: they cut paths, format sizes and dates, and
 * take a long date text apart by scanning it in growing pieces.
 */
#include "foundation/FileInfo.h"

#include "platform/UiService.h"

#include <QFile>
#include <QFileIconProvider>
#include <QLocale>
#include <QMimeDatabase>
#include <QPainter>
#include <QRegularExpression>
#include <array>

namespace {

// Upper case because ConvertMonthName compares against upper-cased text; the order matters too, as
// index + 1 is the month number.
const char* const kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                               "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

// A text that reads as a number once blanks are removed ("05", " 4").
bool isNumeric(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char(' '));
    // Plain decimal numbers only: a separator such as "," never makes a number.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    return number.match(t).hasMatch();
}

QString withoutBlanks(QString text) { return text.remove(QLatin1Char(' ')); }

// The two-digit part read after the first character of s.
QString twoDigitPart(const QString& s)
{
    // Two characters are tried before one: ":06 PM" gives "06", while " 4:05:06 PM" offers "4:",
    // which is no number, so the single "4" is taken below and padded to "04".
    if (s.size() >= 3 && isNumeric(s.mid(1, 2)))
        return s.mid(1, 2);
    if (s.size() >= 2 && isNumeric(s.mid(1, 1)))
        return QStringLiteral("0") + s.mid(1, 1);
    return {};
}

// Converts to local time and drops the milliseconds, so 12:00:05.750 becomes 12:00:05.000 and the
// stored moment agrees with its text form. An invalid time passes through unchanged.
QDateTime wholeSeconds(QDateTime t)
{
    if (!t.isValid())
        return t;
    t = t.toLocalTime();
    return t.addMSecs(-(t.time().msec()));
}

} // namespace

// The object is built on the first call and shared from then on, so a setFilePath by one caller
// replaces what every other holder of the reference sees.
clsFileInfo& SharedFileInfo()
{
    static clsFileInfo instance;
    return instance;
}

bool clsFileInfo::setFilePath(const QString& path)
{
    // Tested before anything is cleared; this is what keeps the previous file described when the
    // new path is refused.
    if (!CheckIfFileExists(path))
        return false;
    // Clearing must come first: it empties m_FilePath as well, and RefreshInfo returns at once
    // when that is empty. It also drops the cached icon and type name, which RefreshInfo alone
    // would keep.
    ClearFileInfo();
    m_FilePath = path;
    RefreshInfo();
    return true;
}

void clsFileInfo::ClearFileInfo()
{
    m_Icon.reset();
    m_Normal = m_ReadOnly = m_Hidden = m_System = m_Archive = m_Compressed = m_Temporary = false;
    m_Location.clear();
    m_FilePath.clear();
    m_Path16.clear();
    m_Name32.clear();
    m_Name16.clear();
    m_Extension.clear();
    m_DateAccessed.clear();
    m_DateCreated.clear();
    m_DateModified.clear();
    m_TimeAccessed = m_TimeCreated = m_TimeModified = QDateTime();
    m_SizeCompressedText.clear();
    m_TypeName.clear();
    for (QString* s : {&m_CompanyName, &m_Copyright, &m_Description, &m_InternalName, &m_Language, &m_LegalTrademark,
                       &m_OriginalFileName, &m_ProductName, &m_ProductVersion, &m_TargetOS, &m_Version})
        s->clear();
    m_Size = 0;
    m_SizeCompressed = 0;
    m_VersionMajor = m_VersionMinor = 0;
    m_VersionRev = 0;
}

void clsFileInfo::RefreshInfo()
{
    if (m_FilePath.isEmpty())
        return;
    QFileInfo info(m_FilePath);
    if (!info.exists())
        return;

    m_Name32 = StripFileFromPath(m_FilePath);
    // The path is checked again here, so a file that became unreadable since setFilePath brings up
    // the message box and leaves the short path, location and extension empty.
    m_Path16 = ConvertLong2Short(m_FilePath);
    m_Name16 = StripFileFromPath(m_Path16);
    // Both lengths come from the upper-case forms, so the cut is exact: "/TMP/A.TXT" less the 5
    // characters of "A.TXT" leaves "/TMP/", with its slash.
    m_Location = m_Path16.left(m_Path16.size() - m_Name16.size());
    m_Extension = StripFileExtention(m_Name16);

    m_Size = info.size();

    // Creation time where the file system keeps one, else the older of the other two.
    QDateTime created = info.birthTime();
    if (!created.isValid()) {
        created = info.lastModified();
        const QDateTime changed = info.metadataChangeTime();
        if (changed.isValid() && changed < created)
            created = changed;
    }
    m_TimeCreated = wholeSeconds(created);
    m_TimeModified = wholeSeconds(info.lastModified());
    m_TimeAccessed = wholeSeconds(info.lastRead());
    m_DateCreated = FormatFileDate(m_TimeCreated);
    m_DateModified = FormatFileDate(m_TimeModified);
    m_DateAccessed = FormatFileDate(m_TimeAccessed);

    // Type name from the MIME database; unknown types read "EXT File".
    static const QMimeDatabase mimeDb;
    const QMimeType mime = mimeDb.mimeTypeForFile(info);
    // The default MIME type only means that nothing matched, so it counts as unknown. The fallback
    // for a name without an extension is " File", which trimming turns into "File".
    if (mime.isValid() && !mime.isDefault())
        m_TypeName = mime.comment().trimmed();
    if (m_TypeName.isEmpty())
        m_TypeName = (m_Extension.toUpper() + QStringLiteral(" File")).trimmed();

    // Judged by the owner's write bit alone, not by whether this process could write the file.
    m_ReadOnly = !(info.permissions() & QFileDevice::WriteOwner);
    m_Hidden = info.isHidden();
    m_System = !info.isFile(); // devices, sockets and pipes
    // Must follow the three flags it is derived from. Archive, compressed and temporary are not
    // read from disk and play no part.
    m_Normal = !(m_ReadOnly || m_Hidden || m_System);

    m_SizeCompressed = 0;
    m_SizeCompressedText = QStringLiteral("Not Compressed");

    // No version resources here.
    m_TargetOS = QStringLiteral("Undefined or Unknown");
}

QString clsFileInfo::fSizeFormated(quint8 style)
{
    m_SizeStyle = style;
    return FormatFileSize(m_Size, style);
}

QIcon clsFileInfo::fIconH()
{
    // The optional records that a lookup took place, so even a null icon is kept and the provider
    // is not asked again until ClearFileInfo resets it.
    if (!m_Icon && !m_FilePath.isEmpty()) {
        static QFileIconProvider provider;
        m_Icon = provider.icon(QFileInfo(m_FilePath));
    }
    return m_Icon.value_or(QIcon());
}

void clsFileInfo::GetFileIcon(QPainter* painter, int x, int y, qint32 enable)
{
    if (enable == 0 || !painter)
        return;
    const QIcon icon = fIconH();
    if (!icon.isNull())
        icon.paint(painter, x, y, 32, 32);
}

// Changes only the owner and user write bits; read, execute, group and other bits are written back
// as they were read. Without a described file it does nothing.
void clsFileInfo::writeAttributes(bool readOnly)
{
    if (m_FilePath.isEmpty())
        return;
    QFile::Permissions p = QFile::permissions(m_FilePath);
    const QFile::Permissions write = QFileDevice::WriteOwner | QFileDevice::WriteUser;
    QFile::setPermissions(m_FilePath, readOnly ? (p & ~write) : (p | write));
}

void clsFileInfo::setfATTR_ReadOnly(bool value)
{
    writeAttributes(value);
    m_ReadOnly = value;
    // Normal is dropped whichever value is set, here and in the setters below; RefreshInfo works
    // it out again from the file.
    m_Normal = false;
}

void clsFileInfo::setfATTR_Archive(bool value)
{
    m_Archive = value;
    m_Normal = false;
}

void clsFileInfo::setfATTR_Compressed(bool value)
{
    m_Compressed = value;
    m_Normal = false;
}

void clsFileInfo::setfATTR_Hidden(bool value)
{
    m_Hidden = value;
    m_Normal = false;
}

void clsFileInfo::setfATTR_System(bool value)
{
    m_System = value;
    m_Normal = false;
}

void clsFileInfo::setfATTR_Temporary(bool value)
{
    m_Temporary = value;
    m_Normal = false;
}

void clsFileInfo::setfATTR_Normal(bool value)
{
    // Normal cannot be switched off by itself: false is ignored, and setting another attribute is
    // what ends it. True makes the file writable and clears the other six flags.
    if (!value)
        return;
    writeAttributes(false);
    m_Normal = true;
    m_ReadOnly = m_Hidden = m_System = m_Archive = m_Compressed = m_Temporary = false;
}

bool clsFileInfo::CheckIfFileExists(const QString& path)
{
    // Told from the file's entry alone: opening a pipe would wait for a writer.
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && !info.isDir() && info.isReadable();
}

QString clsFileInfo::ConvertLong2Short(const QString& path)
{
    if (!CheckIfFileExists(path)) {
        MsgBox(path + QStringLiteral("\n\nCould not find this file to convert to 16bit file name."), vbExclamation,
               QStringLiteral("  File Not Found"));
        return {};
    }
    return path.toUpper();
}

QString clsFileInfo::StripFileFromPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString clsFileInfo::StripFileExtention(const QString& name)
{
    // The folder part is cut off first, so a dot in a folder name is not taken for an extension:
    // "/a.b/file" gives an empty text, "x.tar.gz" gives "gz".
    const QString file = StripFileFromPath(name);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : file.mid(dot + 1);
}

QString clsFileInfo::FormatFileSize(qint64 n, quint8 style)
{
    const QLocale loc;
    if (n == -1)
        return QStringLiteral("0.0KB (0 bytes)");
    if (n < 1024)
        return loc.toString(n) + QStringLiteral(" bytes");
    // The unit is chosen from whole kilobytes but the figure is computed from the bytes. Units
    // change at 1000, not 1024, to keep the number short: 1,024,000 bytes is k = 1000 and reads
    // 0.98MB, and 10,240,000 bytes is k = 10000 and reads 9.8MB with one decimal.
    const qint64 k = n / 1024;
    QString text;
    if (k < 10)
        text = loc.toString(n / 1024.0, 'f', 2) + QStringLiteral("KB");
    else if (k < 1000)
        text = loc.toString(n / 1024.0, 'f', 1) + QStringLiteral("KB");
    else if (k < 10000)
        text = loc.toString(n / 1048576.0, 'f', 2) + QStringLiteral("MB");
    else if (k < 1000000)
        text = loc.toString(n / 1048576.0, 'f', 1) + QStringLiteral("MB");
    else
        text = loc.toString(n / 1048576.0 / 1024.0, 'f', 2) + QStringLiteral("GB");
    if (style == 1)
        text += QStringLiteral(" (") + loc.toString(n) + QStringLiteral(" bytes)");
    return text;
}

QString clsFileInfo::FormatFileDate(const QDateTime& time)
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString clsFileInfo::ConvertMonthName(const QString& text, bool asName)
{
    if (text.isEmpty())
        return {};
    const QString upper = text.toUpper();
    for (int m = 0; m < 12; ++m) {
        const QString name = QString::fromLatin1(kMonths[m]);
        // Only the end of the text counts, which lets Strip_DateTime feed in growing prefixes and
        // notice the moment a month name is complete. No month name ends with another, so at most
        // one can match.
        if (upper.endsWith(name)) {
            if (asName)
                return name.left(1) + name.mid(1).toLower();
            return QStringLiteral("%1").arg(m + 1, 2, 10, QLatin1Char('0'));
        }
    }
    return {};
}

QString clsFileInfo::Strip_DateTime(const QString& text, bool wantTime, bool wantDate, bool fourDigitYear)
{
    if (!wantDate && !wantTime)
        return {};
    if (text.isEmpty())
        return {};
    const QString upper = text.toUpper();
    static const char* const weekdays[] = {"MONDAY", "TUESDAY",  "WEDNESDAY", "THURSDAY",
                                           "FRIDAY", "SATURDAY", "SUNDAY"};
    bool hasWeekday = false;
    for (const char* d : weekdays)
        hasWeekday = hasWeekday || upper.contains(QLatin1String(d));
    // A weekday name, a comma and an AM or PM are required before scanning; a text without them
    // gives an empty result.
    if (!hasWeekday || !text.contains(QLatin1Char(',')))
        return {};
    if (!upper.contains(QLatin1String("AM")) && !upper.contains(QLatin1String("PM")))
        return {};

    // The date wins when both parts are requested, since this branch always returns.
    if (wantDate) {
        QString month, day;
        bool monthSeen = false, daySeen = false;
        // Reads ever longer prefixes. For "Wednesday, March 05, 2003 4:05:06 PM" the one ending in
        // "March" sets month "03", the one ending in "05," sets the day, and the one ending in
        // "2003 " completes "03/05/2003".
        for (qsizetype i = 0; i <= text.size(); ++i) {
            const QString s = text.left(i);
            const QString m = ConvertMonthName(s, false);
            if (!m.isEmpty()) {
                month = m;
                monthSeen = true;
            } else if (monthSeen && !daySeen) {
                // The two characters before the comma are the day. "March 5," yields " 5", stored
                // as "5" without padding.
                if (s.endsWith(QLatin1Char(',')) && s.size() >= 3 && isNumeric(s.mid(s.size() - 3, 2))) {
                    day = withoutBlanks(s.mid(s.size() - 3, 2));
                    daySeen = true;
                }
            } else if (daySeen) {
                // A blank closes the year, but the blank straight after the day's comma comes
                // before it and must be passed over.
                if (s.endsWith(QLatin1Char(' ')) && !s.endsWith(QLatin1String(", "))) {
                    const QString five = withoutBlanks(s.right(5));
                    if (isNumeric(five))
                        return month + QLatin1Char('/') + day + QLatin1Char('/') + five;
                    // Reached when the last five characters are no number, as in ", 03 " for a
                    // two-digit year. With fourDigitYear, 00 to 50 become 20xx and the rest 19xx,
                    // so "03" gives 2003 and "51" gives 1951.
                    QString year = withoutBlanks(s.right(3));
                    if (isNumeric(year)) {
                        if (fourDigitYear)
                            year = (QLocale::c().toDouble(year) <= 50 ? QStringLiteral("20") : QStringLiteral("19")) +
                                   year;
                        return month + QLatin1Char('/') + day + QLatin1Char('/') + year;
                    }
                }
            }
        }
        return {};
    }

    QString marker, hours, minutes, seconds;
    int colons = 0, blanks = 0;
    // Reads ever longer suffixes, so the parts arrive backwards: marker, seconds at the first
    // colon, minutes at the second. The first blank stands before the marker; the second stands
    // before the hour and ends the scan.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const QString s = text.right(i);
        const QString head = s.left(2).toUpper();
        if (head == QLatin1String("AM") || head == QLatin1String("PM")) {
            marker = head;
        } else if (s.startsWith(QLatin1Char(':'))) {
            ++colons;
            if (colons == 1)
                seconds = twoDigitPart(s);
            else if (colons == 2)
                minutes = twoDigitPart(s);
        } else if (s.startsWith(QLatin1Char(' '))) {
            if (++blanks == 2) {
                hours = twoDigitPart(s);
                return hours + QLatin1Char(':') + minutes + QLatin1Char(':') + seconds + QLatin1Char(' ') + marker;
            }
        }
    }
    return {};
}
