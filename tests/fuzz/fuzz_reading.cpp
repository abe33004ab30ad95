// Fuzz target: bytes as the converter reads a text file. They are refused when they hold a NUL
// (UTF-16 and UTF-32 aside), decoded in the code page (UTF-8 or GBK; invalid bytes are refused) or
// the encoding their byte-order mark names, given LF line breaks, and long paragraphs are cut
// where the text area wraps them. The cut text is the same text in about as many lines (a cut
// may move a wrap by a character where Qt shaped a run apart, and a line is as high as its own
// faces need), and the cheap lower bound of its height never passes the height it takes.
// Anything else aborts.
//
// Input: the first byte picks GBK (bit 0); the rest is the file, repeated until it holds as many
// characters as are laid out, in paragraphs of at most MostInParagraph characters. Every input
// costs about the same then: one that costs in proportion to its length lets the target slow down
// as the corpus fills with long inputs.

#include "bounded.h"
#include "lib/longtext/longtext.h"
#include "lib/start/start.h"
#include "lib/text/codepage.h"
#include "lib/text/textfile.h"
#include "lib/textarea/memo.h"
#include "lib/textarea/textarea.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

TMemo* memo = nullptr;

// Long enough for paragraphs to be cut, short enough for Qt's own layout of them to keep up.
constexpr qsizetype MostCharacters = 20000;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_reading: %s\n", what);
    std::abort();
}

// The repeats of a short input would otherwise make one paragraph of all 20,000 characters, and
// one cluster of an emoji sequence repeated: HarfBuzz shapes a cluster that long in seconds (one
// of 20,000 characters, 0.3 s unsanitized; 40,000, 1.8 s), so the corpus would fill with them and
// the target slow down. Paragraphs of this many characters still hold several pieces to cut.
constexpr qsizetype MostInParagraph = 4096;

QString inParagraphs(QString text) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n'))
            start = i + 1;
        else if (i - start >= MostInParagraph && !text[i].isLowSurrogate()) {
            text.insert(i, QLatin1Char('\n'));
            start = i + 1;
        }
    }
    return text;
}

void newTextArea() {
    memo = new TMemo;
    textarea::setUpOffscreen(*memo, textarea::defaultFont());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new start::ConverterProcess(*argc, *argv);
    newTextArea();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The text area's font keeps its engines, and their glyphs, as long as it lives.
    fuzzing::betweenInputs([] {
        delete memo;
        memo = nullptr;
    });
    if (!memo)
        newTextArea();
    if (size == 0)
        return 0;
    const char* locale = data[0] & 1 ? "zh_CN.GBK" : "C.UTF-8";
    if (!std::setlocale(LC_ALL, locale))
        fail("locale missing");
    codepage::useLocale(locale);
    QByteArray file(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // A file the reader refuses is taken up to its first fault (a NUL in a byte code page, a byte
    // its encoding does not have): that part is a file the reader takes. Nearly every input is
    // then laid out, and costs about as much as the next.
    if (!textfile::looksLikeText(file))
        file.truncate(file.indexOf('\0'));
    if (const qsizetype invalidAt = textfile::decode(file).invalidAt; invalidAt >= 0)
        file.truncate(invalidAt);
    // Four bytes a character at most (UTF-32).
    const QByteArray bytes =
        file.repeated(4 * MostCharacters / qMax(file.size(), qsizetype(1)) + 1);

    if (!textfile::looksLikeText(bytes))
        return 0;
    const textfile::Decoded decoded = textfile::decode(bytes);
    if (decoded.invalidAt >= 0)
        return 0;
    if (decoded.text.contains(QChar(0)) && !codepage::writesZeroBytes(decoded.encoding))
        fail("a NUL in a text of a byte code page");
    const QString text = inParagraphs(textfile::withLineFeeds(decoded.text).left(MostCharacters));
    if (text.contains(QLatin1Char('\r')))
        fail("a CR left");

    memo->SetText(text);
    const MemoSnapshot whole(*memo);
    if (longtext::tallerThan(*memo, text, whole.linesHeight()))
        fail("the lower bound passes the height");
    const QString cut = longtext::cutAtWraps(*memo, text);
    if (QString(cut).remove(QLatin1Char('\n')) != QString(text).remove(QLatin1Char('\n')))
        fail("cutting changed the text");
    // Laid out again when nothing was cut as well: the same text in the same lines, and every
    // input costs about the same.
    memo->SetText(cut);
    const int cuts = int(cut.count(QLatin1Char('\n')) - text.count(QLatin1Char('\n')));
    const int cutLines = MemoSnapshot(*memo).lineCount();
    if (std::abs(cutLines - whole.lineCount()) > cuts) {
        // Qt picks a fallback face by fontconfig's coverage until the face is loaded, and by the
        // face's own map after: the colour emoji face maps U+0000 to an empty glyph that
        // fontconfig does not list, so a NUL is a box or nothing by what was laid out before (256
        // lines, then 35). Laid out again beside the cut text, the whole must agree.
        memo->SetText(text);
        const int again = MemoSnapshot(*memo).lineCount();
        std::fprintf(stderr, "fuzz_reading: %d lines whole, %d cut (%d cuts), %d whole again\n",
                     whole.lineCount(), cutLines, cuts, again);
        if (std::abs(cutLines - again) > cuts)
            fail("cut paragraphs wrap into other lines");
    }
    return 0;
}
