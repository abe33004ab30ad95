#include "lib/text/textfile.h"

#include "lib/text/codepage.h"

#include <array>

namespace textfile {
namespace {

struct Mark {
    QByteArrayView bytes;
    const char* encoding;
};

// UTF-32 LE before UTF-16 LE: its mark begins with theirs.
constexpr std::array<Mark, 5> Marks = {{
    {QByteArrayView("\xFF\xFE\0\0", 4), "UTF-32LE"},
    {QByteArrayView("\0\0\xFE\xFF", 4), "UTF-32BE"},
    {QByteArrayView("\xEF\xBB\xBF", 3), "UTF-8"},
    {QByteArrayView("\xFF\xFE", 2), "UTF-16LE"},
    {QByteArrayView("\xFE\xFF", 2), "UTF-16BE"},
}};

// The encoding the bytes are read in, and how many bytes of mark come first.
std::pair<QByteArray, qsizetype> encodingOf(QByteArrayView bytes, const QByteArray& named) {
    if (!named.isEmpty())
        return {named, 0};
    for (const Mark& mark : Marks)
        if (bytes.startsWith(mark.bytes))
            return {mark.encoding, mark.bytes.size()};
    return {codepage::name(), 0};
}

} // namespace

bool looksLikeText(QByteArrayView bytes, const QByteArray& encoding) {
    return codepage::writesZeroBytes(encodingOf(bytes, encoding).first) || !bytes.contains('\0');
}

Decoded decode(QByteArrayView bytes, const QByteArray& encoding) {
    Decoded d;
    qsizetype skipped = 0;
    std::tie(d.encoding, skipped) = encodingOf(bytes, encoding);
    d.text = codepage::decodeStrictly(bytes.sliced(skipped), d.encoding, &d.invalidAt);
    if (d.invalidAt >= 0)
        d.invalidAt += skipped;
    // A mark read as a character: a named Unicode encoding, or GB18030's own.
    else if (d.text.startsWith(QChar::ByteOrderMark))
        d.text.remove(0, 1);
    return d;
}

QString withLineFeeds(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace textfile
