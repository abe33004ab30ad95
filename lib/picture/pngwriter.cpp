/*
 * Encodes QImage RGB32 rows as an 8-bit RGB PNG with libpng, appending the output to a QByteArray
 * kept in State. The constructor writes the header and sets the pixel transforms, writeRows takes
 * each band in turn, and finish writes the end and hands back the stream. Each entry point sets
 * its own setjmp, because a libpng error jumps back to the latest one, where fail throws with the
 * text errorExit stored.
 */
#include "lib/picture/pngwriter.h"

#include "lib/base/exception.h"

#include <QSysInfo>
#include <png.h>

namespace {

// Stores libpng's text in the QString passed as the error pointer at creation, then jumps back to
// the setjmp of whichever call is running.
[[noreturn]] void errorExit(png_structp png, png_const_charp message) {
    *static_cast<QString*>(png_get_error_ptr(png)) = QString::fromUtf8(message);
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// Output callback: each encoded chunk is appended to the State's stream, registered as the io
// pointer in the constructor.
void append(png_structp png, png_bytep data, size_t length) {
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<char*>(data), qsizetype(length));
}

void flush(png_structp) {}

} // namespace

struct PngWriter::State {
    png_structp png = nullptr;
    png_infop info = nullptr;
    QString message;
    QByteArray stream;

    ~State() { png_destroy_write_struct(&png, &info); }

    [[noreturn]] void fail() { throw Exception(QStringLiteral("PNG error: %1").arg(message)); }
};

PngWriter::PngWriter(int width, int height) : d(std::make_unique<State>()) {
    State& s = *d;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.message, errorExit, ignoreWarning);
    if (!s.png)
        throw Exception(QStringLiteral("Out of system resources"));
    s.info = png_create_info_struct(s.png);
    if (!s.info)
        throw Exception(QStringLiteral("Out of system resources"));
    // libpng errors come back here by longjmp; only C frames lie in between.
    if (setjmp(png_jmpbuf(s.png)))
        s.fail();
    png_set_write_fn(s.png, &s.stream, append, flush);
    // Negative sizes become 0 before the cast to unsigned.
    png_set_IHDR(s.png, s.info, png_uint_32(qMax(width, 0)), png_uint_32(qMax(height, 0)), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    // RGB32 is 0xffRRGGBB in native order: the filler byte is left out as rows are written.
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        // A little-endian RGB32 pixel lies in memory as B, G, R, filler, so the order is swapped
        // and the trailing byte dropped; big-endian lies as filler, R, G, B.
        png_set_bgr(s.png);
        png_set_filler(s.png, 0, PNG_FILLER_AFTER);
    } else {
        png_set_filler(s.png, 0, PNG_FILLER_BEFORE);
    }
}

PngWriter::~PngWriter() = default;

void PngWriter::writeRows(const uchar* firstRow, int rows, qsizetype bytesPerLine) {
    State& s = *d;
    if (setjmp(png_jmpbuf(s.png)))
        s.fail();
    // Rows step by bytesPerLine, so padded scan lines are read correctly.
    for (int i = 0; i < rows; ++i)
        png_write_row(s.png, firstRow + i * bytesPerLine);
}

QByteArray PngWriter::finish() {
    State& s = *d;
    if (setjmp(png_jmpbuf(s.png)))
        s.fail();
    png_write_end(s.png, nullptr);
    // Moved out, so a tall picture's stream is not held twice.
    return std::move(s.stream);
}
