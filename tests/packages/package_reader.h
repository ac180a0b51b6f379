#pragma once
// A package reader of the tests' own, written from the file layout alone and
// sharing nothing with the writer or the player: the trailer at the end, the
// index it points at, the blocks the index names.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace testpkg {

struct Entry {
    std::string name;
    long long offset = -1;
    long long length = -1;
};

struct Package {
    QByteArray bytes;
    long long indexOffset = -1;
    long long optionsOffset = -1;
    std::vector<Entry> pictures;
    std::string indexText;
    QByteArray options() const { return bytes.mid(optionsOffset, indexOffset - optionsOffset); }
    QByteArray picture(size_t i) const { return bytes.mid(pictures[i].offset, pictures[i].length); }
};

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Parses with gtest assertions on the layout; a failed check leaves fields at -1.
inline Package parse(const QByteArray& bytes)
{
    Package p;
    p.bytes = bytes;
    const long long n = bytes.size();
    EXPECT_GE(n, 16);
    if (n < 16)
        return p;
    const auto* t = reinterpret_cast<const unsigned char*>(bytes.constData() + n - 15);
    EXPECT_EQ(t[0], 8);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[2], 11);
    EXPECT_EQ(t[3], 0);
    EXPECT_EQ(t[14], 0);
    const std::string field(reinterpret_cast<const char*>(t + 4), 10);
    const size_t digits = field.find_first_not_of("0123456789");
    const std::string number = field.substr(0, digits);
    EXPECT_FALSE(number.empty());
    if (digits != std::string::npos) {
        EXPECT_EQ(field.find_first_not_of(' ', digits), std::string::npos) << "blanks fill the offset field";
    }
    if (number.empty())
        return p;
    p.indexOffset = std::stoll(number);
    // The index ends one 00 byte before the trailer.
    EXPECT_EQ(bytes.at(n - 16), '\0');
    p.indexText = bytes.mid(p.indexOffset, n - 16 - p.indexOffset).toStdString();
    size_t pos = 0;
    while (pos < p.indexText.size()) {
        const size_t end = p.indexText.find("\r\n", pos);
        EXPECT_NE(end, std::string::npos) << "every index line ends in CR LF";
        if (end == std::string::npos)
            break;
        const std::string line = p.indexText.substr(pos, end - pos);
        pos = end + 2;
        // The last two numbers before the final ";" are offset and length.
        EXPECT_EQ(line.back(), ';');
        const size_t l2 = line.rfind(';', line.size() - 2);
        const size_t l1 = line.rfind(';', l2 - 1);
        if (line.rfind("OPTIONS;", 0) == 0 && l1 == std::string::npos) {
            p.optionsOffset = std::stoll(line.substr(8, line.size() - 9));
            EXPECT_EQ(pos, p.indexText.size()) << "OPTIONS is the last line";
            continue;
        }
        Entry e;
        e.name = line.substr(0, l1);
        e.offset = std::stoll(line.substr(l1 + 1, l2 - l1 - 1));
        e.length = std::stoll(line.substr(l2 + 1, line.size() - l2 - 2));
        // Every copied block carries one 00 byte that no length counts.
        EXPECT_EQ(bytes.at(e.offset + e.length), '\0');
        p.pictures.push_back(e);
    }
    return p;
}

inline QImage decode(const QByteArray& jpeg) { return QImage::fromData(jpeg, "JPEG"); }

inline uint32_t le32(const QByteArray& b, int at)
{
    const auto* u = reinterpret_cast<const unsigned char*>(b.constData() + at);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

} // namespace testpkg
