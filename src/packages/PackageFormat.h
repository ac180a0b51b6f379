#pragma once
// The bytes of a player package: the player program, the pictures, the
// options record, the index text and the trailer that points at the index.
// Widget-free and shared by the writer and the player programs.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

class QIODevice;

// The options record of screensavers and slideshows (6 bytes in a package).
struct SaverOptionsType {
    qint32 BackColor = 0; // 0x00BBGGRR
    qint16 Interval = 0;  // seconds per picture, 1 to 9
};

// The options record of greetings (28 bytes plus the text in a package).
struct EffectsOptionsType {
    QString RollingText;
    qint32 RollingTextColor = 0;
    quint8 ClockType = 0; // 0 analog, 1 digital
    quint8 ShowDate = 0;
    qint32 DateColor = 0;
    qint32 DigitalClockColor = 0;
    qint32 HourColor = 0;
    qint32 MinuteColor = 0;
    qint32 SecondColor = 0;
};

constexpr int kPackageTrailerSize = 15;
constexpr int kSaverOptionsSize = 6;
constexpr int kEffectsOptionsFixedSize = 28;
// The trailer's offset field holds ten digits.
constexpr qint64 kMaxIndexOffset = 9999999999LL;

QByteArray fncSaverOptionsBytes(const SaverOptionsType& options);
// Raises when the text is longer than its 16-bit length field.
QByteArray fncEffectsOptionsBytes(const EffectsOptionsType& options);
// Both parsers read what is there and leave missing fields at zero; ok tells
// whether the record was whole.
SaverOptionsType fncParseSaverOptions(const QByteArray& bytes, bool* ok = nullptr);
EffectsOptionsType fncParseEffectsOptions(const QByteArray& bytes, bool* ok = nullptr);

// The 15-byte trailer naming the index offset; raises past ten digits.
QByteArray fncPackageTrailer(qint64 indexOffset);
// A picture's name as the index carries it: line breaks and NUL become blanks,
// so one picture stays one line.
QString fncIndexName(const QString& name);

// Writes a package from start to end. Each block's offset is the count of
// bytes written before it; copied blocks carry one 00 byte that no length counts.
// Why a write to device failed: the system's words for err (errno after the
// write) when it set one, else the device's own error text.
QString fncWriteFailureCause(const QIODevice& device, int err);

class PackageWriter {
public:
    explicit PackageWriter(QIODevice& out) : out_(out) {}
    void addPlayer(const QByteArray& player);
    void addPicture(const QString& name, const QByteArray& jpeg);
    // The options record, the index and the trailer.
    void finish(const QByteArray& options);
    qint64 size() const { return size_; }
    int pictureCount() const { return pictures_; }
    const QByteArray& indexText() const { return index_; }

private:
    void write(const QByteArray& bytes);
    QIODevice& out_;
    qint64 size_ = 0;
    int pictures_ = 0;
    QByteArray index_;
};

// What a package holds, read back from its end.
struct PackagePicture {
    QString name;
    qint64 offset = 0;
    qint64 length = 0;
};
struct PackageContents {
    qint64 size = 0;
    qint64 indexOffset = 0;
    qint64 optionsOffset = 0;
    QList<PackagePicture> pictures;
    QByteArray options;
};
// Reads the trailer, the index and the options record. False with a reason
// when the file is no package or a recorded block lies outside it.
// The title of a player's window by the player's kind (SAVER, SLIDE, SIMPLE,
// ...): a screensaver is one, not a slideshow; a slideshow names the picture
// shown; every greeting style is a greeting.
QString fncPlayerWindowTitle(const QString& kind, const QString& pictureName);

bool fncReadPackage(QIODevice& in, PackageContents& contents, QString* error);
// The bytes of one picture; empty when they cannot be read.
QByteArray fncReadPackagePicture(QIODevice& in, const PackagePicture& picture);
