#pragma once

#include "lib/picture/jpegwriter.h"

#include <memory>

// Lossless PNG over libpng: 8-bit RGB from QImage::Format_RGB32 rows, taken in bands as the JPEG
// encoder takes them, the whole stream kept in memory. Library errors become
// Exception("PNG error: <libpng's message>").
class PngWriter : public RowEncoder {
public:
    PngWriter(int width, int height);
    ~PngWriter() override;
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    void writeRows(const uchar* firstRow, int rows, qsizetype bytesPerLine) override;
    QByteArray finish() override;

private:
    struct State;
    std::unique_ptr<State> d;
};
