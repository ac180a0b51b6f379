/*
 * Cuts paths as plain text and runs a few checked operations on the file system. The cutting
 * functions never touch the disk and share one rule: what follows the last "/" is the name, and
 * only a dot within it starts an extension. Both existence tests go through entryExists, which
 * tries the path literally and then as a wildcard pattern. Copying and folder creation report
 * failure through their return value.
 */
#include "foundation/FileSystem.h"

#include "AppInfo.h"
#include "engine/FileReplace.h"
#include "engine/RuntimeError.h"
#include "platform/UiService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Position of the last "." inside the last path component, or -1.
qsizetype extensionDot(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // With neither character present both positions are -1 and the result is -1. "/a.b/file" has
    // its dot before the slash and also gives -1, while ".profile" gives 0, so its extension is
    // "profile".
    return dot > slash ? dot : -1;
}

// fncHasExtension passes both sides through here, so either spelling in the caller's list matches
// either spelling in the path.
QString canonicalExtension(const QString& ext)
{
    const QString e = ext.toLower();
    if (e == QLatin1String("jpeg") || e == QLatin1String("jpe"))
        return QStringLiteral("jpg");
    if (e == QLatin1String("tiff"))
        return QStringLiteral("tif");
    if (e == QLatin1String("wbmp"))
        return QStringLiteral("wbm");
    return e;
}

bool hasWildcards(const QString& name) { return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')); }

// First directory entry matching path (wildcards in its file name allowed).
bool entryExists(const QString& path, bool foldersToo)
{
    if (path.trimmed().isEmpty())
        return false;
    // The literal test comes first, so a file whose real name contains "*" or "?" is found without
    // pattern matching.
    const QFileInfo literal(path);
    if (literal.exists() && (foldersToo || !literal.isDir()))
        return true;
    const QString name = fncGetFileName(path);
    if (!hasWildcards(name))
        return false;
    QString folder = fncGetFolder(path);
    if (folder.isEmpty())
        folder = QStringLiteral(".");
    // Patterns are expanded in the last component only; a wildcard in the folder part means no
    // match.
    if (hasWildcards(folder))
        return false;
    // Hidden and System widen the listing to dot files, pipes and devices. Without
    // QDir::CaseSensitive the pattern ignores case, so "*.txt" also matches "A.TXT", unlike the
    // literal test on a case-sensitive file system.
    QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    if (foldersToo)
        filters |= QDir::Dirs;
    return !QDir(folder).entryList(QStringList{name}, filters).isEmpty();
}

} // namespace

QString fncGetExtension(const QString& path)
{
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? QString() : path.mid(dot + 1);
}

QString fncRemoveExtension(const QString& path)
{
    const qsizetype dot = extensionDot(path);
    if (dot < 0)
        RAISE_ERROR(kErrInvalidCall, QStringLiteral("Invalid procedure call or argument"));
    return path.left(dot);
}

QString fncGetFileName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString fncGetFolder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

bool fncHasExtension(const QString& path, std::initializer_list<const char*> extensions)
{
    const QString ext = canonicalExtension(fncGetExtension(path));
    // A path without an extension never matches, even if the list holds an empty entry.
    if (ext.isEmpty())
        return false;
    for (const char* e : extensions)
        if (ext == canonicalExtension(QString::fromLatin1(e)))
            return true;
    return false;
}

bool subCopyFile(const QString& source, const QString& destination)
{
    if (source.trimmed().isEmpty() || destination.trimmed().isEmpty())
        return false;
    // Only a regular file is copied: a pipe or a device would never end.
    if (!QFileInfo(source).isFile())
        return false;
    try {
        filereplace::BesideFile out(destination);
        out.copyFrom(source);
        // Must stay last: it is reached only when copyFrom has not raised, so an incomplete copy
        // is not put in place of the destination.
        out.commit();
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

bool subMakeDirectory(const QString& path)
{
    // Cleaning removes a trailing "/" and resolves "..", so "a/b/../c/" is created as "a/c". The
    // blank test below uses the path as it was given.
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    // One level only: the parent must exist and the folder must not.
    if (!path.trimmed().isEmpty() && !info.exists() && QDir().mkdir(clean))
        return true;
    MsgBox(QStringLiteral("Error creating directory"), vbOKOnly, QStringLiteral(APP_TITLE));
    return false;
}

bool fncFileExists(const QString& path) { return entryExists(path, false); }

bool fncPathExists(const QString& path, bool isFolder) { return entryExists(path, isFolder); }
