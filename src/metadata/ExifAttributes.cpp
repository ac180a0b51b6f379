#include "metadata/ExifAttributes.h"

#include "AppInfo.h"
#include "metadata/MetadataWriter.h"
#include "engine/ImageCore.h"

#include <QFile>
#include <QLocale>
#include <utility>
#include <vector>

namespace {

// Reads one field of an EXIF attribute file: blanks skipped; a quoted field
// runs to the closing quote (a doubled quote inside stands for one), then to
// the comma or line end; an unquoted one to the comma or line end, trailing
// blanks dropped. False at the end.
bool readField(const QByteArray& data, qsizetype& pos, QString& field)
{
    while (pos < data.size() && (data[pos] == ' ' || data[pos] == '\t'))
        ++pos;
    if (pos >= data.size())
        return false;
    QByteArray text;
    if (data[pos] == '"') {
        qsizetype at = pos + 1;
        for (;;) {
            const qsizetype close = data.indexOf('"', at);
            text += data.mid(at, (close < 0 ? data.size() : close) - at);
            if (close < 0) {
                pos = data.size();
                break;
            }
            if (close + 1 < data.size() && data[close + 1] == '"') {
                text += '"';
                at = close + 2;
                continue;
            }
            pos = close + 1;
            break;
        }
        while (pos < data.size() && data[pos] != ',' && data[pos] != '\r' && data[pos] != '\n')
            ++pos;
    } else {
        qsizetype end = pos;
        while (end < data.size() && data[end] != ',' && data[end] != '\r' && data[end] != '\n')
            ++end;
        text = data.mid(pos, end - pos);
        while (text.endsWith(' '))
            text.chop(1);
        pos = end;
    }
    if (pos < data.size()) {
        if (data[pos] == '\r' && pos + 1 < data.size() && data[pos + 1] == '\n')
            ++pos;
        ++pos;
    }
    field = QString::fromLocal8Bit(text);
    return true;
}

bool atEnd(const QByteArray& data, qsizetype pos)
{
    while (pos < data.size() && (data[pos] == '\r' || data[pos] == '\n' || data[pos] == ' '))
        ++pos;
    return pos >= data.size();
}

} // namespace

bool fncReadExifFileField(const QByteArray& data, qsizetype& pos, QString& field)
{
    return readField(data, pos, field);
}

bool fncExifFileAtEnd(const QByteArray& data, qsizetype pos) { return atEnd(data, pos); }

void subLoadEXIFFile(const QString& path, ImageCore* box)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    file.close();
    // The whole file is read first: one that ends after a name changes nothing.
    std::vector<std::pair<QString, QString>> pairs;
    qsizetype pos = 0;
    while (!atEnd(data, pos)) {
        QString name, value;
        readField(data, pos, name);
        if (!readField(data, pos, value))
            RAISE_ERROR(kErrPastEnd, QStringLiteral("Input past end of file: %1").arg(path));
        pairs.emplace_back(name, value);
    }
    for (auto& [name, value] : pairs) {
        // The same reading as opening the file from the metadata pane: the
        // dates as the lists show them, any value the engine takes.
        if (fncIsEXIFDate(name)) {
            const QDateTime moment = fncMetadataTextToDate(value);
            if (!moment.isValid())
                RAISE_ERROR(kErrNotExifDate, QStringLiteral("Not a date: \"%1\"").arg(value));
            value = box->DateToExifText(moment);
        }
        if (!box->SetExifTag(name, value))
            continue;
        box->SetExifTag(QStringLiteral("Software"), QStringLiteral(APP_TITLE));
    }
}
