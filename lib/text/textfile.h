#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// A text file as editors save it: in the encoding named, else in the one its byte-order mark
// names (UTF-8, UTF-16 or UTF-32, either byte order), else in the code page. The mark is not
// part of the text. encoding: empty, or one codepage::isKnown takes.
namespace textfile {

// Whether bytes can be a text at all: a NUL byte is never part of a text in a byte code page,
// and a binary file has them throughout. A text in UTF-16 or UTF-32, by its byte-order mark or
// the encoding named, is not refused here.
bool looksLikeText(QByteArrayView bytes, const QByteArray& encoding = {});

struct Decoded {
    QString text;
    QByteArray encoding;      // the one read: as named, "UTF-16LE" for its mark, or the code page's
    qsizetype invalidAt = -1; // the file's first byte not valid in it (from 0); no text then
};

Decoded decode(QByteArrayView bytes, const QByteArray& encoding = {});

// The text with its line breaks as the text area takes them: CR LF, LF and CR alike become LF.
QString withLineFeeds(QString text);

} // namespace textfile
