#pragma once
// Describes one file at a time: names, extension, size and size texts, dates,
// attribute flags, type name and icon. One shared instance serves the whole
// program (SharedFileInfo()), one caller at a time on the UI thread.
//
// Linux has no short (8.3) names, so the short forms are the long ones in
// upper case, and no version resources, so the version texts stay empty and
// the target system reads "Undefined or Unknown".
#include <QDateTime>
#include <QFileInfo>
#include <QIcon>
#include <QString>
#include <QtGlobal>
#include <optional>

class QPainter;

class clsFileInfo {
public:
    // Describes the file at path when it can be opened for reading and returns
    // true; otherwise changes nothing (the previous file stays described) and
    // returns false.
    bool setFilePath(const QString& path);
    QString FilePath() const { return m_FilePath; }

    bool fATTR_Archive() const { return m_Archive; }
    bool fATTR_Compressed() const { return m_Compressed; }
    bool fATTR_Hidden() const { return m_Hidden; }
    bool fATTR_Normal() const { return m_Normal; }
    bool fATTR_ReadOnly() const { return m_ReadOnly; }
    bool fATTR_System() const { return m_System; }
    bool fATTR_Temporary() const { return m_Temporary; }
    // Attribute setters. Only read-only maps to the file system here (the write
    // permission bits); the others are recorded on the object.
    void setfATTR_Archive(bool value);
    void setfATTR_Compressed(bool value);
    void setfATTR_Hidden(bool value);
    void setfATTR_Normal(bool value);
    void setfATTR_ReadOnly(bool value);
    void setfATTR_System(bool value);
    void setfATTR_Temporary(bool value);

    QString fFileExtention() const { return m_Extension; } // upper case, no dot
    qint64 fSize() const { return m_Size; }
    // The size as text; style 0 short ("1.50KB"), 1 long ("1.50KB (1,536 bytes)").
    QString fSizeFormated(quint8 style);
    QString fPath32bit() const { return m_FilePath; }
    QString fPath16bit() const { return m_Path16; }
    QString fName32bit() const { return m_Name32; }
    QString fName16bit() const { return m_Name16; }
    QString fType() const { return m_TypeName; }
    QString fTargetOS() const { return m_TargetOS; }
    // Local times as "yyyy-MM-dd HH:mm:ss"; the same moments as QDateTime below.
    QString fDateCreated() const { return m_DateCreated; }
    QString fDateModified() const { return m_DateModified; }
    QString fDateAccessed() const { return m_DateAccessed; }
    QDateTime fDateCreatedValue() const { return m_TimeCreated; }
    QDateTime fDateModifiedValue() const { return m_TimeModified; }
    QDateTime fDateAccessedValue() const { return m_TimeAccessed; }
    QString fVersion() const { return m_Version; }
    QString fVersion_Major() const { return QString::number(m_VersionMajor); }
    QString fVersion_Minor() const { return QString::number(m_VersionMinor); }
    QString fVersion_Rev() const { return QString::number(m_VersionRev); }
    QString fDecription() const { return m_Description; }
    QString fCopyright() const { return m_Copyright; }
    QString fCompanyName() const { return m_CompanyName; }
    qint64 fSizeCompressed() const { return m_SizeCompressed; }
    QString fSizeCompressedFormated() const { return m_SizeCompressedText; }
    // The desktop's icon of the file (fetched when first asked for).
    QIcon fIconH();
    QString fInternalName() const { return m_InternalName; }
    QString fLanguage() const { return m_Language; }
    QString fLegalTrademark() const { return m_LegalTrademark; }
    QString fLocation() const { return m_Location; }
    QString fOriginalFileName() const { return m_OriginalFileName; }
    QString fProductName() const { return m_ProductName; }
    QString fProductVersion() const { return m_ProductVersion; }

    void ClearFileInfo();
    void RefreshInfo();

    // Takes a long English date-and-time text apart ("Wednesday, March 05, 2003
    // 4:05:06 PM"): its date as "03/05/2003" or its time as "04:05:06 PM".
    static QString Strip_DateTime(const QString& text, bool wantTime, bool wantDate, bool fourDigitYear);
    // The month named at the end of text: "December" (asName) or "12"; empty when none.
    static QString ConvertMonthName(const QString& text, bool asName);

    // True when path names a file (not a folder) that may be read; told from its
    // entry alone, nothing is opened.
    static bool CheckIfFileExists(const QString& path);
    // The short form of path (the path in upper case here); for a file that
    // cannot be opened, says so in a box titled "  File Not Found" and returns "".
    static QString ConvertLong2Short(const QString& path);
    // The text after the last "/"; the whole path without one.
    static QString StripFileFromPath(const QString& path);
    // The text after the last "." of the file name; empty without one.
    static QString StripFileExtention(const QString& name);
    // Draws the file's icon with its top-left corner at (x, y) unless enable is 0.
    void GetFileIcon(QPainter* painter, int x, int y, qint32 enable);

    // The size texts: -1 gives "0.0KB (0 bytes)"; below 1024 "#,##0 bytes";
    // then KB, MB, GB with two or one decimals; style 1 adds the byte count.
    static QString FormatFileSize(qint64 size, quint8 style);
    // The fixed rendering of file times.
    static QString FormatFileDate(const QDateTime& time);

private:
    quint8 m_SizeStyle = 0;
    bool m_Normal = false, m_ReadOnly = false, m_Hidden = false, m_System = false, m_Archive = false,
         m_Compressed = false, m_Temporary = false;
    QString m_Location, m_FilePath, m_Path16, m_Name32, m_Name16, m_Extension;
    QString m_DateAccessed, m_DateCreated, m_DateModified;
    QDateTime m_TimeAccessed, m_TimeCreated, m_TimeModified;
    std::optional<QIcon> m_Icon;
    qint64 m_Size = 0;
    qint64 m_SizeCompressed = 0;
    QString m_SizeCompressedText, m_TypeName;
    QString m_CompanyName, m_Copyright, m_Description, m_InternalName, m_Language, m_LegalTrademark, m_OriginalFileName,
        m_ProductName, m_ProductVersion, m_TargetOS, m_Version;
    qint16 m_VersionMajor = 0, m_VersionMinor = 0;
    float m_VersionRev = 0;

    void writeAttributes(bool readOnly);
};

// The program's one shared file-information object.
clsFileInfo& SharedFileInfo();
