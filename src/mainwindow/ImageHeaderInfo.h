#pragma once
// Pixel size, bit depth, resolution and grey flag read straight from the
// headers of GIF, BMP, JPEG, PNG, TIFF, PCX, PSD and WBMP files, without
// decoding. The bit depth counts every sample a pixel stores (alpha too),
// so a 16-bit RGB PNG and a 16-bit RGB TIFF both say 48. Works over
// a byte source so that every length and offset in a header is checked
// against the real size of the data.
#include <QString>
#include <cstdint>
#include <memory>

// Random access to bytes; a read past the end gives zeros, as a short file would.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual int64_t size() const = 0;
    // Fills out[0..n) from offset; bytes past the end are zero. Returns the bytes really read.
    virtual int64_t read(int64_t offset, uint8_t* out, int64_t n) const = 0;
};

class MemoryByteSource : public ByteSource {
public:
    MemoryByteSource(const uint8_t* data, int64_t size) : data_(data), size_(size < 0 ? 0 : size) {}
    int64_t size() const override { return size_; }
    int64_t read(int64_t offset, uint8_t* out, int64_t n) const override;

private:
    const uint8_t* data_;
    int64_t size_;
};

// A file opened for reading; isOpen() false when it could not be.
class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(const QString& path);
    ~FileByteSource() override;
    bool isOpen() const;
    int64_t size() const override;
    int64_t read(int64_t offset, uint8_t* out, int64_t n) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

class clsImageHeaderInfo {
public:
    // GIF or BMP. Raises 53 when the file is missing, 75 when it cannot be read.
    void ReadGIF_BMP_Header(const QString& sFileName);
    void ReadGIF_BMP_Header(const ByteSource& bytes);
    // JPEG, TIFF (either byte order) or PNG; False when the file is missing,
    // empty, of another kind or damaged before the facts were found.
    bool ReadJPEG_TIFF_PNG_Header(const QString& FileName);
    bool ReadJPEG_TIFF_PNG_Header(const ByteSource& bytes);
    // PCX or PSD, told by their signatures; False when neither or cut short.
    bool ReadPCX_PSD_Header(const ByteSource& bytes);
    // A WBMP of type 0 (the format has no signature); False when the bytes do not read as one.
    bool ReadWBMPHeader(const ByteSource& bytes);
    // Any of the kinds above, told by content (a WBMP, which has no
    // signature, only when wbmpByName); False when none reads.
    bool ReadAnyHeader(const ByteSource& bytes, bool wbmpByName);

    int32_t Width() const { return m_Width; }
    int32_t Height() const { return m_Height; }
    uint8_t BitsPerPixel() const { return m_BitsPerPixel; }
    int32_t dpi() const { return m_dpi; }
    bool IsGray() const { return m_IsGray; }

private:
    bool ReadTIFFHeader(const ByteSource& bytes, bool bigEndian);
    bool ReadJPEGHeader(const ByteSource& bytes);
    bool ReadPNGHeader(const ByteSource& bytes);
    void clear();
    static int32_t MakeWord(uint8_t low, uint8_t high) { return int32_t(low) + 256 * int32_t(high); }

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint8_t m_BitsPerPixel = 0;
    int32_t m_dpi = 0;
    bool m_IsGray = false;
};

// The folder list's Resolution text of a file, "W x H x bits", read from its
// header alone, the same in every view; empty when the header tells no size.
QString fncHeaderResolutionText(const QString& path);
