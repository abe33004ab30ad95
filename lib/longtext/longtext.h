#pragma once

#include <QString>
#include <QStringView>

class TMemo;

// Texts far longer than the window takes, laid out at a cost in proportion to their length.
namespace longtext {

// Qt wraps a paragraph without break points in time quadratic in its length: each line looks
// for the end of the word first, and the word is the rest of the paragraph. This cuts every
// paragraph longer than a thousand characters into paragraphs of whole lines, where memo wraps
// it, so that each is laid out on its own. The lines stay, but for what Qt takes from a whole run
// of characters: a line's height is the tallest face's in its run, and a run shaped apart may
// move a wrap by a character. A paragraph with right-to-left text is cut only when it has a word
// longer than a piece (Qt lays out one of shorter words in time in proportion to its length),
// and only inside a word: where a letter of the paragraph's direction starts a line after a
// letter joining nothing after it, and both lines keep their widths laid out apart, so that no
// level, joined form, kerning or direction changes. One with embeddings, overrides or isolates is
// left whole.
QString cutAtWraps(const TMemo& memo, const QString& text);

// Whether the lines of text (LF separated) are sure to take more than height picture rows in memo,
// found without laying it out: each paragraph is at least one line, and at least as many as the
// widths of its characters need. A text too short to reach height is not measured.
bool tallerThan(const TMemo& memo, QStringView text, qint64 height);

} // namespace longtext
