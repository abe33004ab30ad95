#pragma once

#include <QByteArrayView>

namespace textfile {

// Whether bytes can be a text at all: a NUL byte is never part of a text in a byte code page,
// and a binary file has them throughout. A UTF-16 text, which begins with its byte-order mark,
// is not refused here.
bool looksLikeText(QByteArrayView bytes);

} // namespace textfile
