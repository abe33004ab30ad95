#pragma once

#include <QByteArray>
#include <QString>

// The system's 8-bit code page: the character set of the user's locale, as the environment names
// it (LC_ALL, LC_CTYPE, LANG), whatever Qt later makes of the process's own locale.
// Texts here are CR LF separated, as the text area gives them.
namespace codepage {

// The iconv name of the code page in use ("UTF-8", "GB18030", ...).
QByteArray name();

// Bytes the text takes in the code page; one function serves the length limit and the indicator.
qsizetype byteLength(QStringView text);

QByteArray encode(QStringView text);
// A sequence that is not valid in the code page becomes '?'.
QString decode(QByteArrayView bytes);

// Whether iconv knows the encoding of that name ("GB18030", "big5", "UTF-16LE", ...).
bool isKnown(const QByteArray& encoding);
// Whether the encoding writes plain ASCII letters with zero bytes, as UTF-16 and UTF-32 do.
bool writesZeroBytes(const QByteArray& encoding);
// The bytes as text in a known encoding, the code page's own name included. At the first
// sequence that is not valid in it, invalidAt is set to the offset of its first byte and the text
// is empty; else invalidAt is -1.
QString decodeStrictly(QByteArrayView bytes, const QByteArray& encoding, qsizetype* invalidAt);

// The system's text for an errno value: the C library writes it in the code page, in the
// language of the user's messages.
QString errorText(int error);

// The code page and messages of the named locale from now on ("" for the environment's).
void useLocale(const char* name);

} // namespace codepage
