#include "lib/longtext/longtext.h"

#include "lib/text/codepoints.h"
#include "lib/textarea/memo.h"
#include "lib/textarea/textarea.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace longtext {
namespace {

// Laid out at once, a piece costs its length times its line count; a few thousand characters
// keep that small and still hold many lines.
constexpr qsizetype Piece = 1024;

char32_t codePointAt(QStringView text, qsizetype i) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    return text[i].unicode();
}

// Embeddings, overrides and isolates reach across any cut.
bool explicitDirections(QStringView paragraph) {
    return std::any_of(paragraph.begin(), paragraph.end(), [](QChar c) {
        return (c >= QChar(0x202A) && c <= QChar(0x202E)) ||
               (c >= QChar(0x2066) && c <= QChar(0x2069));
    });
}

// Right-to-left letters or Arabic digits: the levels of the characters around a cut may depend
// on what lies beyond it.
bool anyRightToLeft(QStringView paragraph) {
    bool found = false;
    forEachCodePoint(paragraph, [&found](char32_t c) {
        const QChar::Direction d = QChar::direction(c);
        found = found || d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN;
    });
    return found;
}

// Whether a run of more than a piece's characters holds no space.
bool longWord(QStringView paragraph) {
    qsizetype run = 0;
    for (QChar c : paragraph) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > Piece)
            return true;
    }
    return false;
}

// Whether a paragraph with right-to-left text may be cut at a line start: inside a word, before a
// letter of its own direction, after a letter that joins nothing after it. The bidirectional
// rules that look ahead for a strong letter, or back to one, find that letter on either side, and
// the piece after the cut takes the paragraph's direction from it. After a space Qt would count
// the space in the width of a piece's last line, and a letter may be kerned with it.
bool mayCut(QStringView paragraph, qsizetype at, Qt::LayoutDirection direction) {
    if (at <= 0 || at >= paragraph.size())
        return false;
    const QChar::Direction letter = QChar::direction(codePointAt(paragraph, at));
    if (direction == Qt::RightToLeft ? letter != QChar::DirR && letter != QChar::DirAL
                                     : letter != QChar::DirL)
        return false;
    const QChar before = paragraph[at - 1];
    const QChar::JoiningType joining = before.joiningType();
    return !before.isSpace() && (joining == QChar::Joining_None || joining == QChar::Joining_Right);
}

// A hidden text area as wide as memo, in its font: its lines are memo's.
class Scratch {
public:
    explicit Scratch(const TMemo& memo) {
        textarea::setUpOffscreen(area_, memo.font(), memo.width(), memo.Ratio());
    }

    // Where the last line of text starts as memo wraps it, of the lines that start where the
    // paragraph can be cut when it has right-to-left text; 0 when there is none but the first.
    qsizetype lastLineStart(const QString& text, bool rightToLeft) {
        const QTextLayout* lines = layOut(text);
        if (!rightToLeft) {
            const int last = lines->lineCount() - 1;
            return last > 0 ? lines->lineAt(last).textStart() : 0;
        }
        // Laying out anew loses these lines: the places and widths are taken first.
        const Qt::LayoutDirection direction = area_.document()->firstBlock().textDirection();
        struct Candidate {
            qsizetype start;
            int line;
            qreal widthBefore;
            qreal widthAfter;
            int lengthAfter;
        };
        // A few, the last: each costs the piece laid out again.
        constexpr size_t MostTried = 4;
        std::vector<Candidate> candidates;
        for (int i = lines->lineCount() - 1; i > 0 && candidates.size() < MostTried; --i) {
            const qsizetype start = lines->lineAt(i).textStart();
            if (mayCut(text, start, direction))
                candidates.push_back({start, i, lines->lineAt(i - 1).naturalTextWidth(),
                                      lines->lineAt(i).naturalTextWidth(),
                                      lines->lineAt(i).textLength()});
        }
        // A letter kerned with its neighbour across the cut would change the width of its line,
        // and move the line, aligned to the right: the lines on either side are laid out as the
        // pieces will have them, and must keep their widths.
        for (const Candidate& c : candidates) {
            if (direction != Qt::RightToLeft)
                return c.start;
            const QTextLayout* before = layOut(text.left(c.start));
            if (before->lineCount() != c.line ||
                before->lineAt(c.line - 1).naturalTextWidth() != c.widthBefore)
                continue;
            const QTextLayout* after = layOut(text.mid(c.start));
            if (after->lineCount() > 0 && after->lineAt(0).textLength() == c.lengthAfter &&
                after->lineAt(0).naturalTextWidth() == c.widthAfter)
                return c.start;
        }
        return 0;
    }

private:
    const QTextLayout* layOut(const QString& text) {
        textarea::setOffscreenText(area_, text);
        const QTextBlock block = area_.document()->firstBlock();
        area_.document()->documentLayout()->blockBoundingRect(block); // lays it out
        return block.layout();
    }

    TMemo area_;
};

// Appends paragraph to out, cut into pieces of whole lines.
void cutParagraph(Scratch& scratch, QStringView paragraph, QString& out) {
    if (paragraph.size() <= Piece || explicitDirections(paragraph)) {
        out += paragraph;
        return;
    }
    // Looked at once: what is left of a paragraph of no right-to-left text has none either.
    const bool rightToLeft = anyRightToLeft(paragraph);
    // Such a paragraph costs more to cut than to lay out whole, unless a line has far to look
    // for the end of its word.
    if (rightToLeft && !longWord(paragraph)) {
        out += paragraph;
        return;
    }
    while (paragraph.size() > Piece) {
        qsizetype wrap = 0;
        // A piece of one line is one wide cluster or a line wider than the piece: try longer
        // pieces a few times, then leave the rest whole.
        for (qsizetype take = Piece; !wrap && take < paragraph.size() && take <= 64 * Piece;
             take *= 2) {
            qsizetype cut = std::min(take, paragraph.size());
            if (paragraph[cut - 1].isHighSurrogate())
                --cut;
            // The last line of the piece may end where the piece does, not where the
            // paragraph's line would: every line before it is the paragraph's own.
            wrap = scratch.lastLineStart(paragraph.left(cut).toString(), rightToLeft);
        }
        if (!wrap)
            break; // one line: nothing to gain
        out += paragraph.left(wrap);
        out += QLatin1Char('\n');
        paragraph = paragraph.mid(wrap);
    }
    out += paragraph;
}

} // namespace

QString cutAtWraps(const TMemo& memo, const QString& text) {
    const QStringView all(text);
    std::optional<Scratch> scratch;
    QString out;
    for (qsizetype start = 0;;) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const QStringView paragraph = all.mid(start, end - start);
        if (paragraph.size() > Piece) {
            if (!scratch) {
                scratch.emplace(memo);
                out.reserve(text.size() + text.size() / 32);
                out += all.left(start);
            }
            cutParagraph(*scratch, paragraph, out);
        } else if (scratch) {
            out += paragraph;
        }
        if (end == text.size())
            break;
        if (scratch)
            out += QLatin1Char('\n');
        start = end + 1;
    }
    return scratch ? out : text;
}

bool tallerThan(const TMemo& memo, QStringView text, qint64 height) {
    const QTextDocument* document = memo.document();
    const QFontMetricsF metrics(document->defaultFont());
    // Lines of fallback faces are taller, not lower; a quarter off leaves room for rounding.
    const qreal lineHeight = 0.75 * metrics.height();
    const qreal width = memo.ClientWidth() - 2 * document->documentMargin();
    if (lineHeight <= 0 || width <= 0)
        return false;
    // Every character adds at most a line below: a text too short to reach height, such as a
    // batch's post, is not measured.
    if ((qreal(text.size()) + 1) * lineHeight <= qreal(height))
        return false;
    const qreal most = qreal(height) / lineHeight; // lines that are enough
    qreal lines = 0;                               // of the paragraphs before
    qreal advance = 0;                             // of the paragraph so far
    // The advances asked for so far, by character: a Chinese text repeats a few thousand
    // characters, and asking the font costs several times more than looking one up.
    constexpr char16_t Han = 0x4E00, HanEnd = 0xA000, Letters = 0x0590;
    std::vector<qreal> known(Letters + (HanEnd - Han), -1);
    for (QChar c : text) {
        if (lines + advance / width > most)
            break;
        if (c == QLatin1Char('\n')) {
            lines += std::max<qreal>(advance / width, 1);
            advance = 0;
            continue;
        }
        const char16_t u = c.unicode();
        // Only letters drawn from the text's own faces: no spaces (they hang past a line's
        // end), marks, controls, digits and symbols that may be emoji, nor scripts that join.
        const bool plain = (u < Letters && c.isLetter()) || (u >= Han && u < HanEnd);
        if (!plain)
            continue;
        qreal& a = known[u < Letters ? u : Letters + (u - Han)];
        // A line holds one character even when it is wider than the line.
        if (a < 0)
            a = std::min(metrics.horizontalAdvance(c), width);
        advance += a;
    }
    // The empty line after a final line break is not a line of the text.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        lines += std::max<qreal>(advance / width, 1);
    return qint64(lines * lineHeight) > height;
}

} // namespace longtext
