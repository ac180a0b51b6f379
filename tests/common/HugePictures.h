#pragma once
// Small files that declare huge pictures, written byte by byte: what a
// decoder would take gigabytes for unless it reads the header first. Shared
// by the tests and the bench (hugelist).
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <algorithm>

namespace hugepictures {

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

inline QByteArray be16(int v)
{
    QByteArray b(2, '\0');
    qToBigEndian<quint16>(quint16(v), b.data());
    return b;
}

inline QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian<quint32>(v, b.data());
    return b;
}

inline QByteArray le16(int v)
{
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(quint16(v), b.data());
    return b;
}

inline QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

inline QByteArray jpegSegment(int marker, const QByteArray& body)
{
    return QByteArray(1, char(0xFF)) + char(marker) + be16(int(body.size()) + 2) + body;
}

// 185 bytes declaring a one-component progressive JPEG of 31090 x 25971:
// quantisation and Huffman tables, the frame, a DC scan header, a few bytes.
inline bool writeTinyProgressiveJpeg(const QString& path)
{
    QByteArray b("\xFF\xD8", 2);
    b += jpegSegment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
    b += jpegSegment(0xC2, QByteArray(1, 8) + be16(25971) + be16(31090) + QByteArray("\x01\x01\x11\x00", 4));
    b += jpegSegment(0xC4, QByteArray("\x00\x00\x01", 3) + QByteArray(14, '\0') + QByteArray(1, '\0'));
    b += jpegSegment(0xDA, QByteArray("\x01\x01\x00\x00\x00\x00", 6));
    b += QByteArray(185 - 2 - b.size(), '\0');
    b += QByteArray("\xFF\xD9", 2);
    return writeBytes(path, b);
}

// A GIF of width x height pixels of colour 0. Its LZW codes are worked out
// rather than searched: every code adds the run one longer than the last.
inline bool writeGif(const QString& path, int width, int height)
{
    const int minBits = 2, clear = 1 << minBits, end = clear + 1;
    QByteArray codes;
    quint32 acc = 0;
    int accBits = 0;
    auto put = [&](int code, int bits) {
        acc |= quint32(code) << accBits;
        accBits += bits;
        while (accBits >= 8) {
            codes += char(acc & 0xFF);
            acc >>= 8;
            accBits -= 8;
        }
    };
    qint64 left = qint64(width) * height;
    int bits = minBits + 1, next = end + 1;
    put(clear, bits);
    qint64 run = 1; // the longest run of zeros the table holds
    while (left > 0) {
        const qint64 take = std::min(run, left);
        // A run of 1 is the colour's own code; a run of n > 1 was added as code end + n - 1.
        put(take == 1 ? 0 : int(end + take - 1), bits);
        left -= take;
        // Past the last code too: the end code is read as wide as the decoder's table then is.
        if (next == 4095 && left > 0) {
            put(clear, bits);
            bits = minBits + 1;
            next = end + 1;
            run = 1;
            continue;
        }
        if (next == 4095)
            break;
        ++next;
        run = take + 1;
        if (next > (1 << bits) && bits < 12)
            ++bits;
    }
    put(end, bits);
    if (accBits > 0)
        codes += char(acc & 0xFF);
    QByteArray b("GIF89a");
    b += le16(width) + le16(height) + QByteArray("\xF1\x00\x00", 3); // global table of 4 colours
    b += QByteArray(12, '\0');
    b += QByteArray(1, ',') + le16(0) + le16(0) + le16(width) + le16(height) + QByteArray(1, '\0');
    b += char(minBits);
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        b += char(block.size()) + block;
    }
    b += QByteArray("\x00;", 2);
    return writeBytes(path, b);
}

// A run-length BMP (8 bits) of width x height whose data ends at once: decoders fill the rest.
inline bool writeRleBmp(const QString& path, int width, int height)
{
    QByteArray palette;
    for (int i = 0; i < 256; ++i)
        palette += QByteArray(3, char(i)) + '\0';
    const QByteArray data("\x00\x01", 2);
    const quint32 offset = 14 + 40 + quint32(palette.size());
    QByteArray b("BM");
    b += le32(offset + quint32(data.size())) + le32(0) + le32(offset);
    b += le32(40) + le32(quint32(width)) + le32(quint32(height)) + le16(1) + le16(8) + le32(1) +
         le32(quint32(data.size())) + le32(2835) + le32(2835) + le32(256) + le32(0);
    return writeBytes(path, b + palette + data);
}

// A grey PSD of width x height, its rows run-length coded zeros.
inline bool writePsd(const QString& path, int width, int height)
{
    QByteArray row;
    for (int x = 0; x < width; x += 128)
        row += QByteArray(1, char(1 - std::min(128, width - x))) + '\0';
    QByteArray b("8BPS");
    b += be16(1) + QByteArray(6, '\0') + be16(1) + be32(quint32(height)) + be32(quint32(width)) + be16(8) + be16(1);
    b += be32(0) + be32(0) + be32(0) + be16(1);
    for (int y = 0; y < height; ++y)
        b += be16(int(row.size()));
    for (int y = 0; y < height; ++y)
        b += row;
    return writeBytes(path, b);
}

// A progressive JPEG of one component declaring width x height, its one DC
// scan all zero bits: long enough for its blocks (a bit each), so nothing
// calls it cut short, while any decoder sets up a coefficient buffer of
// 128 bytes a block before the first row (512 MB for 16000 x 16000).
inline bool writeProgressiveJpegBomb(const QString& path, int width, int height)
{
    QByteArray b("\xFF\xD8", 2);
    b += jpegSegment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
    b += jpegSegment(0xC2, QByteArray(1, 8) + be16(height) + be16(width) + QByteArray("\x01\x01\x11\x00", 4));
    b += jpegSegment(0xC4, QByteArray("\x00\x00\x01", 3) + QByteArray(14, '\0') + QByteArray(1, '\0'));
    b += jpegSegment(0xDA, QByteArray("\x01\x01\x00\x00\x00\x00", 6));
    const qint64 blocks = ((qint64(width) + 7) / 8) * ((qint64(height) + 7) / 8);
    b += QByteArray(blocks / 8 + 1, '\0');
    b += QByteArray("\xFF\xD9", 2);
    return writeBytes(path, b);
}

// The files no decoder can shrink while it reads (a progressive JPEG's
// decoder holds all its coefficients whatever the scale), each by the name
// the tests give it.
struct NamedBomb {
    const char* name;
    bool (*write)(const QString& path, int width, int height);
};
inline constexpr NamedBomb kUnshrinkableBombs[] = {{"progressive.jpg", writeProgressiveJpegBomb},
                                                   {"frame.gif", writeGif},
                                                   {"runs.bmp", writeRleBmp},
                                                   {"layers.psd", writePsd}};

} // namespace hugepictures
