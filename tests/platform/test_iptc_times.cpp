// IPTC times keep the form and zone they were read with: an IPTC file read
// and written again is byte-identical, and a time set anew keeps the old
// value's zone or, without one, gets none. The dataset stream is read by hand.
#include "engine/ImageCore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

QByteArray dataset(int number, const QByteArray& value)
{
    QByteArray d("\x1C\x02", 2);
    d.append(char(number));
    d.append(char(value.size() >> 8));
    d.append(char(value.size() & 0xFF));
    return d + value;
}

// Record-2 datasets of a stream, by number (the last one of a number wins).
std::map<int, QByteArray> datasets(const QByteArray& s)
{
    std::map<int, QByteArray> out;
    for (qsizetype pos = 0; pos + 5 <= s.size();) {
        const int len = (uchar(s[pos + 3]) << 8) | uchar(s[pos + 4]);
        if (s[pos + 1] == 2)
            out[uchar(s[pos + 2])] = s.mid(pos + 5, len);
        pos += 5 + len;
    }
    return out;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(IptcTimes, KeptAsReadAndSetWithTheirOldZone)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in.ffo"), out = dir.filePath("out.ffo");
    // A time without a zone, one with +02:00, one in a non-standard form, a caption.
    const QByteArray stream = dataset(0, QByteArray("\x00\x04", 2)) + dataset(60, "103211") +
                              dataset(35, "081500+0200") + dataset(38, "12:00:00") + dataset(120, "Harbour");
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(stream);
    }
    ImageCore core;
    core.LoadIptcFile(in);
    core.SaveIptcFile(out);
    EXPECT_EQ(readAll(out).toHex().toStdString(), stream.toHex().toStdString()) << "nothing invented";

    struct Case {
        int dataset;
        QTime time;
        const char* written;
    };
    const Case cases[] = {
        {35, QTime(9, 1, 2), "090102+0200"}, // keeps its zone
        {60, QTime(23, 59, 58), "235958"},   // had none: gets none
        {63, QTime(7, 0, 0), "070000"},      // new: no zone is made up
    };
    for (const Case& c : cases)
        core.setIptcTime(c.dataset, c.time);
    core.SaveIptcFile(out);
    const auto written = datasets(readAll(out));
    for (const Case& c : cases) {
        ASSERT_TRUE(written.count(c.dataset)) << c.dataset;
        EXPECT_EQ(written.at(c.dataset), QByteArray(c.written)) << c.dataset;
    }
    EXPECT_EQ(written.at(38), QByteArray("12:00:00"));
    EXPECT_EQ(written.at(120), QByteArray("Harbour"));
}

} // namespace
