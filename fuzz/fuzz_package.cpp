// Fuzz target: reading a player package from its end (trailer, index, options
// record, pictures), as the player programs do. A package that reads must name
// only blocks inside it, and written again by the package writer it must read
// back to the same pictures and options.
#include "packages/PackageFormat.h"
#include "engine/RuntimeError.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Read {
    PackageContents contents;
    QList<QByteArray> pictures;
};

bool readAll(const QByteArray& bytes, Read& out)
{
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QString error;
    if (!fncReadPackage(in, out.contents, &error)) {
        if (error.isEmpty())
            std::abort(); // a refusal always says why
        return false;
    }
    const PackageContents& c = out.contents;
    if (c.size != bytes.size() || c.indexOffset < 0 || c.indexOffset > c.size || c.optionsOffset < 0 ||
        c.optionsOffset > c.indexOffset || c.options != bytes.mid(c.optionsOffset, c.indexOffset - c.optionsOffset))
        std::abort();
    for (const PackagePicture& p : c.pictures) {
        if (p.offset < 0 || p.length < 0 || p.offset + p.length > c.indexOffset)
            std::abort();
        const QByteArray picture = fncReadPackagePicture(in, p);
        // Empty only for an empty block; otherwise exactly the block the index names.
        if (p.length > 0 && picture != bytes.mid(p.offset, p.length))
            std::abort();
        out.pictures << picture;
    }
    // The options records read whatever the bytes are.
    fncParseSaverOptions(c.options);
    fncParseEffectsOptions(c.options);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Read first;
    if (!readAll(bytes, first))
        return 0;

    QByteArray again;
    {
        QBuffer out(&again);
        out.open(QIODevice::WriteOnly);
        PackageWriter writer(out);
        try {
            writer.addPlayer(bytes.left(first.contents.pictures.isEmpty() ? first.contents.optionsOffset
                                                                          : first.contents.pictures[0].offset));
            for (int i = 0; i < first.pictures.size(); ++i)
                writer.addPicture(first.contents.pictures[i].name, first.pictures[i]);
            writer.finish(first.contents.options);
        } catch (const RuntimeError&) {
            return 0; // a package past what the trailer can name is refused, not written
        }
    }
    Read second;
    if (!readAll(again, second) || second.pictures != first.pictures ||
        second.contents.options != first.contents.options ||
        second.contents.pictures.size() != first.contents.pictures.size())
        std::abort();
    for (int i = 0; i < first.pictures.size(); ++i)
        if (second.contents.pictures[i].name != fncIndexName(first.contents.pictures[i].name))
            std::abort();
    return 0;
}
