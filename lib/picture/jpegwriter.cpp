/*
 * A JPEG encoder over libjpeg that turns library errors into exceptions: each public method sets a
 * jump point, and the error handler longjmps back to it. Compressed bytes go to a memory
 * destination that either doubles its buffer or hands each full buffer to a spill callback.
 * compressInBands paints a tall picture into two reused RGB32 bands on the calling thread. A
 * second thread encodes each painted band while the other is painted, with a mutex and condition
 * variable passing the bands back and forth.
 */
#include "lib/picture/jpegwriter.h"

#include "lib/base/exception.h"
#include "lib/base/profile.h"

#include <array>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <mutex>
#include <thread>

namespace {

// pub comes first, so the pointer libjpeg holds to it can be cast back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Must not return to libjpeg: it jumps to the setjmp of the running JpegWriter method, where
// fail() throws.
[[noreturn]] void errorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// Warnings and trace messages are dropped.
void ignoreMessage(j_common_ptr, int) {}

// Collects the compressed stream in a growing buffer, or in one of a fixed size spilt each time
// it is full, the last piece kept.
struct MemoryDestination {
    // pub comes first for the same cast back as ErrorManager.
    jpeg_destination_mgr pub;
    QByteArray* out;
    const JpegWriter::Spill* spill; // null: the whole stream kept
};

// Large enough that a spill's write is worth handing to the disk.
constexpr qsizetype SpillBytes = 256 * 1024;

void initDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    dest->out->resize(dest->spill ? SpillBytes : 64 * 1024);
    dest->pub.next_output_byte = reinterpret_cast<JOCTET*>(dest->out->data());
    dest->pub.free_in_buffer = size_t(dest->out->size());
}

// libjpeg calls this when the buffer is full. With a spill, the whole buffer is handed on and
// refilled from its start. Otherwise the buffer doubles: when 64 KiB fills it becomes 128 KiB and
// writing resumes at offset 65536. The pointer is taken from data() anew because resizing may move
// it.
boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    const qsizetype used = dest->out->size();
    if (dest->spill) {
        (*dest->spill)(QByteArrayView(*dest->out));
        dest->pub.next_output_byte = reinterpret_cast<JOCTET*>(dest->out->data());
        dest->pub.free_in_buffer = size_t(used);
        return TRUE;
    }
    dest->out->resize(used * 2);
    dest->pub.next_output_byte = reinterpret_cast<JOCTET*>(dest->out->data() + used);
    dest->pub.free_in_buffer = size_t(dest->out->size() - used);
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    // Cuts off the unused tail; with a spill, what remains is only the last piece.
    dest->out->resize(dest->out->size() - qsizetype(dest->pub.free_in_buffer));
}

} // namespace

struct JpegWriter::State {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    MemoryDestination dest{};
    QByteArray stream;
    JpegWriter::Spill spill;
    // Set only once jpeg_create_compress has returned, so a failure inside it leaves nothing to
    // destroy.
    bool created = false;

    ~State() {
        if (created)
            jpeg_destroy_compress(&cinfo);
    }

    [[noreturn]] void fail() {
        // The message number of the last error libjpeg raised.
        const int code = err.pub.msg_code;
        throw Exception(QStringLiteral("JPEG error #%1").arg(code));
    }
};

JpegWriter::JpegWriter(int width, int height, Input input, int quality, Spill spill)
    : d(std::make_unique<State>()) {
    State& s = *d;
    s.spill = std::move(spill);
    // The error manager is installed before creation so that errors during creation already jump.
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = errorExit;
    s.err.pub.emit_message = ignoreMessage;
    // libjpeg errors come back here by longjmp; only C frames lie in between.
    if (setjmp(s.err.jump))
        s.fail();
    jpeg_create_compress(&s.cinfo);
    s.created = true;

    s.dest.out = &s.stream;
    // An empty Spill becomes null, choosing the growing buffer.
    s.dest.spill = s.spill ? &s.spill : nullptr;
    s.dest.pub.init_destination = initDestination;
    s.dest.pub.empty_output_buffer = emptyOutputBuffer;
    s.dest.pub.term_destination = termDestination;
    s.cinfo.dest = &s.dest.pub;

    s.cinfo.image_width = JDIMENSION(qMax(width, 0));
    s.cinfo.image_height = JDIMENSION(qMax(height, 0));
    if (input == Input::Rgb32) {
        // RGB32 is 0xffRRGGBB in native order; libjpeg-turbo reads it in place.
        s.cinfo.input_components = 4;
        // In memory an RGB32 pixel is B, G, R, 0xff on little-endian and 0xff, R, G, B on
        // big-endian.
        s.cinfo.in_color_space =
            QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    } else {
        s.cinfo.input_components = 3;
        s.cinfo.in_color_space = JCS_RGB;
    }
    // Defaults depend on in_color_space, so it is set first. Quality comes after, with TRUE
    // forcing baseline-compatible tables.
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, quality, TRUE);
    s.cinfo.dct_method = JDCT_FLOAT;
    jpeg_start_compress(&s.cinfo, TRUE);
}

JpegWriter::~JpegWriter() = default;

void JpegWriter::writeRows(const uchar* firstRow, int rows, qsizetype bytesPerLine) {
    State& s = *d;
    // Each public call needs its own jump point, since the constructor's frame is gone.
    if (setjmp(s.err.jump))
        s.fail();
    JSAMPROW pointers[64];
    int done = 0;
    while (done < rows) {
        // Up to 64 row pointers per call: 150 rows go in as 64, 64 and 22. libjpeg may take fewer
        // than offered, so done advances by what it reports.
        const int n = qMin(rows - done, 64);
        for (int i = 0; i < n; ++i)
            pointers[i] = const_cast<JSAMPROW>(firstRow + (done + i) * bytesPerLine);
        done += int(jpeg_write_scanlines(&s.cinfo, pointers, JDIMENSION(n)));
    }
}

QByteArray JpegWriter::finish() {
    State& s = *d;
    if (setjmp(s.err.jump))
        s.fail();
    jpeg_finish_compress(&s.cinfo);
    // The whole stream, or with a spill only the last piece.
    return std::move(s.stream);
}

namespace {

// The bands of the last picture made on this thread, kept for the next of the same size: a batch
// of posts would otherwise map fresh memory and fault it in for every picture.
std::array<QImage, 2>& bandsOf(int width, int rows) {
    // Both bands always end up the same size, width by rows, and are reallocated only when that
    // size changes.
    thread_local std::array<QImage, 2> bands;
    for (QImage& band : bands) {
        if (band.width() != width || band.height() != rows)
            band = QImage(width, rows, QImage::Format_RGB32);
    }
    return bands;
}

} // namespace

QByteArray compressInBands(int width, int height, int bandRows,
                           const std::function<void(QImage& band, int y0)>& paint) {
    // Quality 75 with no spill.
    JpegWriter writer(width, height, JpegWriter::Input::Rgb32);
    return compressInBands(writer, width, height, bandRows, paint);
}

QByteArray compressInBands(RowEncoder& writer, int width, int height, int bandRows,
                           const std::function<void(QImage& band, int y0)>& paint) {
    // At least one row and at most the picture's height: height 100 with bandRows 512 gives
    // 100-row bands.
    const int rows = qMax(1, qMin(bandRows, height));
    std::array<QImage, 2>& bands = bandsOf(width, rows);
    // A null band means its memory could not be allocated.
    if (bands[0].isNull() || bands[1].isNull())
        throw Exception(QStringLiteral("Out of system resources"));

    // Painting needs this thread (the text's layout lives here); compressing does not, so the
    // encoder takes each painted band on a second thread while the next one is painted.
    std::mutex mutex;
    std::condition_variable changed;
    std::array<int, 2> filled = {-1, -1}; // the picture row each buffer holds, -1 when free
    bool stop = false;
    std::exception_ptr failure;

    std::thread encoder([&] {
        int k = 0;
        // Band k alternates 0, 1, 0… in step with the painter. The last band may be partial:
        // height 1000 with 256-row bands encodes 232 rows last.
        for (int y0 = 0; y0 < height; y0 += rows, k ^= 1) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return filled[size_t(k)] == y0 || stop; });
                if (stop)
                    return;
            }
            try {
                ProfileStage stage(&ConversionProfile::compress);
                writer.writeRows(bands[size_t(k)].constBits(), qMin(rows, height - y0),
                                 bands[size_t(k)].bytesPerLine());
            } catch (...) {
                std::lock_guard lock(mutex);
                failure = std::current_exception();
                stop = true;
                changed.notify_all();
                return;
            }
            std::lock_guard lock(mutex);
            filled[size_t(k)] = -1;
            changed.notify_all();
        }
    });

    std::exception_ptr paintFailure;
    int k = 0;
    for (int y0 = 0; y0 < height; y0 += rows, k ^= 1) {
        {
            std::unique_lock lock(mutex);
            // Waits until the encoder has freed this band before painting over it.
            changed.wait(lock, [&] { return filled[size_t(k)] == -1 || stop; });
            if (stop)
                break;
        }
        try {
            ProfileStage stage(&ConversionProfile::paint);
            paint(bands[size_t(k)], y0);
        } catch (...) {
            paintFailure = std::current_exception();
        }
        std::lock_guard lock(mutex);
        // stop is set under the lock so that a waiting encoder wakes and returns.
        if (paintFailure)
            stop = true;
        else
            filled[size_t(k)] = y0;
        changed.notify_all();
        if (paintFailure)
            break;
    }
    // Joined before anything is rethrown, since the thread refers to these locals. A paint failure
    // takes precedence over an encoder one.
    encoder.join();
    if (paintFailure)
        std::rethrow_exception(paintFailure);
    if (failure)
        std::rethrow_exception(failure);
    ProfileStage stage(&ConversionProfile::compress);
    // Runs only after the encoder thread has written every row.
    return writer.finish();
}
