#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <functional>
#include <memory>

// Rows of a picture in, from the top, in any number of calls; its compressed stream out.
class RowEncoder {
public:
    virtual ~RowEncoder() = default;
    virtual void writeRows(const uchar* firstRow, int rows, qsizetype bytesPerLine) = 0;
    virtual QByteArray finish() = 0;
};

// Baseline JPEG encoder over libjpeg: quality 75 unless asked, float DCT, 3 components, the whole
// stream kept in memory, or handed to a spill a piece at a time as it is made (finish() then
// returns the last piece, which the caller may write on another thread). Rows go in from the top,
// in any number of calls, so a tall picture can be made in bands. Library errors become
// Exception("JPEG error #<number>").
class JpegWriter : public RowEncoder {
public:
    enum class Input { Rgb888, Rgb32 }; // Rgb32: QImage::Format_RGB32 rows, read without a copy
    // Takes each piece of the stream, in order, on the thread that made it; must not throw.
    using Spill = std::function<void(QByteArrayView piece)>;

    static constexpr int Quality = 75;

    JpegWriter(int width, int height, Input input, int quality = Quality, Spill spill = {});
    ~JpegWriter() override;
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;

    void writeRows(const uchar* firstRow, int rows, qsizetype bytesPerLine) override;
    QByteArray finish() override;

    static constexpr int MaxDimension = 65500;
    static constexpr int ImageTooBig = 41; // libjpeg's message number for a picture over the limit

private:
    struct State;
    std::unique_ptr<State> d;
};

// Paints a picture of width x height band by band into an RGB32 buffer and has encoder compress
// it (a JPEG of the window's settings unless given); paint(band, y0) fills band with the
// picture's rows y0 .. y0 + band.height() - 1.
QByteArray compressInBands(int width, int height, int bandRows,
                           const std::function<void(QImage& band, int y0)>& paint);
QByteArray compressInBands(RowEncoder& encoder, int width, int height, int bandRows,
                           const std::function<void(QImage& band, int y0)>& paint);
