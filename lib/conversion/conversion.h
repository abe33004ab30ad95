#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

class TMemo;

// The conversion of a text area into a stored pair, as the button does it: the length checked,
// the footer lines appended, the picture compressed once and stored with the text copy under the
// first free time stamp. The window shows what it reports; the benchmark drives the same code.
namespace conversion {

// Bytes a text may take in the code page, counted before the footer is appended.
constexpr qsizetype MaxTextLength = 100000;

// Adds the footer lines below the text, the way both programs do before drawing.
void appendFooter(TMemo& memo);

struct Stored {
    QString stamp; // names STAMP.jpg and STAMP.txt in the folder
};

// Converts the text area into folder, named from `now` on. Nothing when the text is too long:
// nothing appended, nothing written. A failure throws; the footer lines then stay appended, and
// no text copy is written unless the picture is.
std::optional<Stored> convert(TMemo& memo, const QString& folder, const QDateTime& now);

} // namespace conversion
