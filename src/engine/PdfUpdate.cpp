// Pages added to an existing PDF as an update after its bytes: the old file
// is copied by the kernel and only the new objects, the new version of the
// page tree root (and of the catalog when its page labels change) and a
// cross-reference section pointing back to the old one are written.
#include "engine/Fd.h"
#include "engine/FileReplace.h"
#include "engine/ImageOutput.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <sys/stat.h>
#include <unistd.h>

namespace imageoutput {

namespace {

using H = QPDFObjectHandle;

bool pdfWhitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Reads up to size bytes at offset; what the file holds there.
std::string readAt(int fd, qint64 offset, size_t size)
{
    std::string bytes(size, '\0');
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size - got, off_t(offset + qint64(got)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    bytes.resize(got);
    return bytes;
}

// The offset the last "startxref" names, when the file ends with it and
// %%EOF (only whitespace after): -1 otherwise.
qint64 lastStartXref(const std::string& end)
{
    const size_t eof = end.rfind("%%EOF");
    if (eof == std::string::npos)
        return -1;
    for (size_t i = eof + 5; i < end.size(); ++i)
        if (!pdfWhitespace(end[i]))
            return -1;
    const size_t key = end.rfind("startxref", eof);
    if (key == std::string::npos)
        return -1;
    size_t i = key + 9;
    const size_t spaceStart = i;
    while (i < eof && pdfWhitespace(end[i]))
        ++i;
    if (i == spaceStart || i == eof || !digit(end[i]))
        return -1;
    qint64 offset = 0;
    for (; i < eof && digit(end[i]); ++i) {
        if (offset > (qint64(1) << 48))
            return -1;
        offset = offset * 10 + (end[i] - '0');
    }
    const size_t before = i;
    while (i < eof && pdfWhitespace(end[i]))
        ++i;
    return i == eof && before < eof ? offset : -1;
}

// What starts at the newest section: 1 a table, 2 an object (a stream), 0 neither.
int sectionKind(const std::string& head)
{
    if (head.compare(0, 4, "xref") == 0 && head.size() > 4 && pdfWhitespace(head[4]))
        return 1;
    size_t i = 0;
    for (int number = 0; number < 2; ++number) {
        const size_t start = i;
        while (i < head.size() && digit(head[i]))
            ++i;
        if (i == start || i >= head.size() || !pdfWhitespace(head[i]))
            return 0;
        while (i < head.size() && pdfWhitespace(head[i]))
            ++i;
    }
    return head.compare(i, 3, "obj") == 0 ? 2 : 0;
}

// The page tree root holds every page as a plain /Pages node that new kids can join.
bool plainPageTreeRoot(QPDF& pdf)
{
    H root = pdf.getRoot();
    if (!root.isIndirect() || !root.isDictionary())
        return false;
    H pages = root.getKey("/Pages");
    if (!pages.isIndirect() || !pages.isDictionary() || !pages.getKey("/Kids").isArray())
        return false;
    H count = pages.getKey("/Count");
    return count.isInteger() && count.getIntValue() == qint64(pdf.getAllPages().size());
}

// Runs of consecutive ids: first id and count each.
std::vector<std::pair<int, int>> idRuns(const std::map<int, std::pair<qint64, int>>& at)
{
    std::vector<std::pair<int, int>> runs;
    for (const auto& entry : at) {
        if (!runs.empty() && runs.back().first + runs.back().second == entry.first)
            ++runs.back().second;
        else
            runs.push_back({entry.first, 1});
    }
    return runs;
}

std::string classicSection(const std::map<int, std::pair<qint64, int>>& at, H trailer, qint64 xrefAt)
{
    std::string text = "xref\n";
    for (const auto& [first, count] : idRuns(at)) {
        text += std::to_string(first) + " " + std::to_string(count) + "\n";
        for (int id = first; id < first + count; ++id)
            text += pdfXrefEntry(at.at(id).first, at.at(id).second, true);
    }
    return text + "trailer\n" + trailer.unparse() + "\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
}

std::string streamSection(std::map<int, std::pair<qint64, int>> at, H trailer, int streamId, qint64 xrefAt)
{
    at[streamId] = {xrefAt, 0};
    int offsetBytes = 1;
    while (offsetBytes < 8 && (xrefAt >> (8 * offsetBytes)) != 0)
        ++offsetBytes;
    std::string data;
    for (const auto& entry : at) {
        data += char(1);
        for (int b = offsetBytes - 1; b >= 0; --b)
            data += char((entry.second.first >> (8 * b)) & 0xFF);
        data += char((entry.second.second >> 8) & 0xFF);
        data += char(entry.second.second & 0xFF);
    }
    H index = H::newArray();
    for (const auto& [first, count] : idRuns(at)) {
        index.appendItem(H::newInteger(first));
        index.appendItem(H::newInteger(count));
    }
    trailer.replaceKey("/Type", H::newName("/XRef"));
    trailer.replaceKey("/W", H::parse("[1 " + std::to_string(offsetBytes) + " 2]"));
    trailer.replaceKey("/Index", index);
    trailer.replaceKey("/Length", H::newInteger(qint64(data.size())));
    return std::to_string(streamId) + " 0 obj\n" + trailer.unparse() + "\nstream\n" + data +
           "\nendstream\nendobj\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
}

} // namespace

bool pdfUpdatable(int fd, QPDF& pdf, PdfUpdateTail* tail)
{
    try {
        // What qpdf had to mend or cannot show as it is gets written anew. A
        // linearized file takes the update like any other: its last startxref
        // names the first-page section, whose /Prev leads on to the main one,
        // and the result is simply no longer linearized.
        if (pdf.isEncrypted() || !plainPageTreeRoot(pdf) || pdf.anyWarnings())
            return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_size <= 0)
            return false;
        const qint64 size = st.st_size;
        const qint64 endStart = std::max<qint64>(0, size - 1024);
        const std::string end = readAt(fd, endStart, size_t(size - endStart));
        if (qint64(end.size()) != size - endStart)
            return false;
        const qint64 startXref = lastStartXref(end);
        if (startXref <= 0 || startXref >= size)
            return false;
        const int kind = sectionKind(readAt(fd, startXref, 40));
        H trailer = pdf.getTrailer();
        const bool streamTrailer = trailer.getKey("/Type").isNameAndEquals("/XRef");
        // The section at that offset must be the one qpdf read the trailer from;
        // a table that also points at a stream (hybrid) is left to the full writer.
        if (kind == 0 || (kind == 2) != streamTrailer || trailer.hasKey("/XRefStm") ||
            !trailer.getKey("/Size").isInteger())
            return false;
        const auto& xref = pdf.getXRefTable();
        if (xref.empty())
            return false;
        tail->size = size;
        tail->startXref = startXref;
        tail->xrefStream = kind == 2;
        tail->endsWithEol = end.back() == '\n' || end.back() == '\r';
        tail->lastOldId = xref.rbegin()->first.getObj();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString pdfPagesUnreadable(QPDF& pdf, const std::vector<QPDFPageObjectHelper>& pages)
{
    H root = pdf.getRoot();
    H tree = root.isDictionary() ? root.getKey("/Pages") : H::newNull();
    if (!tree.isDictionary() || !tree.getKey("/Kids").isArray())
        return QStringLiteral("its list of pages cannot be read");
    for (size_t i = 0; i < pages.size(); ++i)
        if (QPDFPageObjectHelper page = pages[i]; !page.getObjectHandle().isDictionary())
            return QStringLiteral("page %1 of it cannot be read").arg(i + 1);
    return QString();
}

void collectNewObjects(QPDFObjectHandle object, int lastOldId, std::set<int>& ids,
                       std::vector<QPDFObjectHandle>& objects)
{
    if (object.isIndirect()) {
        if (object.getObjectID() <= lastOldId || !ids.insert(object.getObjectID()).second)
            return;
        objects.push_back(object);
    }
    if (object.isStream()) {
        collectNewObjects(object.getDict(), lastOldId, ids, objects);
    } else if (object.isDictionary()) {
        for (const auto& [key, value] : object.getDictAsMap())
            if (key != "/Parent")
                collectNewObjects(value, lastOldId, ids, objects);
    } else if (object.isArray()) {
        for (const H& item : object.getArrayAsVector())
            collectNewObjects(item, lastOldId, ids, objects);
    }
}

void writePdfUpdate(QPDF& pdf, const PdfUpdateTail& tail, const std::vector<QPDFObjectHandle>& objects,
                    PdfStreamFiles& files, BesideFile& out)
{
    // The copy must be the file the end was read from.
    struct stat st {};
    const Fd copy(filereplace::openReach(out.path(), O_RDONLY));
    if (::fstat(copy.get(), &st) != 0 || st.st_size != tail.size)
        RAISE_ERROR(kErrCannotDecode,
                    QStringLiteral("The PDF file %1 changed while pages were added to it").arg(out.target()));
    H old = pdf.getTrailer();
    H trailer = H::newDictionary();
    trailer.replaceKey("/Root", old.getKey("/Root"));
    if (old.hasKey("/Info"))
        trailer.replaceKey("/Info", old.getKey("/Info"));
    // A new second identifier: the first stays the document's own.
    const std::string second = newPdfFileId(out.target(), tail.size);
    H oldId = old.getKey("/ID");
    const std::string first = oldId.isArray() && oldId.getArrayNItems() == 2 && oldId.getArrayItem(0).isString()
                                  ? oldId.getArrayItem(0).unparse()
                                  : second;
    trailer.replaceKey("/ID", H::parse("[" + first + " " + second + "]"));
    trailer.replaceKey("/Prev", H::newInteger(tail.startXref));
    const qint64 oldSize = old.getKey("/Size").getIntValue();
    appendPdfObjects(out, tail.endsWithEol ? std::string() : std::string("\n"), objects, files,
                     [&](const std::map<int, std::pair<qint64, int>>& at, qint64 xrefAt) {
                         const qint64 above = std::max<qint64>(oldSize, at.empty() ? 1 : at.rbegin()->first + 1);
                         if (!tail.xrefStream) {
                             trailer.replaceKey("/Size", H::newInteger(above));
                             return classicSection(at, trailer, xrefAt);
                         }
                         // The section's own stream takes the first id above every other.
                         trailer.replaceKey("/Size", H::newInteger(above + 1));
                         return streamSection(at, trailer, int(above), xrefAt);
                     });
}

} // namespace imageoutput
