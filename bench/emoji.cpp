// W2e and W4e: W2 and W4 with an emoji sequence after every 20th character, beside the same
// prose without.

#include "families.h"

#include "lib/textarea/memo.h"
#include "ui/Unit1.h"
#include "workloads.h"

#include <QTextStream>

namespace bench {

// The text is the prose with emoji inserted, capped at 100,000 B; the paste is timed on both the
// plain prose and this text, so the two timings differ only by the emoji.
Emoji measureEmoji(TForm1& form, const QString& prose) {
    const QString text = workloads::withEmoji(prose, 100000, 20);
    Emoji emoji;
    emoji.conversion = measureConversion(form, QStringLiteral("W2e with emoji, 100,000 B"), text);
    emoji.keystroke = measureKeystroke(form, text);
    emoji.paste = measurePaste(form, prose);
    emoji.emojiPaste = measurePaste(form, text);
    // Empties the memo so the long emoji text does not stay in the window for whatever is measured
    // next.
    form.Memo1->SetText(QString());
    return emoji;
}

void printEmojiKeystroke(QTextStream& out, const Emoji& emoji) {
    out << "W4e one keystroke in 100,000 B with emoji throughout: key press "
        << format(emoji.keystroke.key, 3) << ", length handler "
        << format(emoji.keystroke.handler, 3)
        << "; setting the whole text (a paste): " << format(emoji.emojiPaste) << " with emoji, "
        << format(emoji.paste) << " without\n";
}

// The plain W2 row is measured and printed first, with the emoji row beside it; the 0 passed as
// W3's line count has no effect on W2.
int emojiAlone(TForm1& form, const QString&, QTextStream& out) {
    const Workload w2 = workload(2, 0);
    const ConversionRow prose = measureConversion(form, w2.name, w2.text);
    const Emoji emoji = measureEmoji(form, w2.text);
    const Keystroke keystroke = measureKeystroke(form, w2.text);
    printConversions(out, {prose, emoji.conversion});
    printKeystroke(out, keystroke);
    printEmojiKeystroke(out, emoji);
    return 0;
}

} // namespace bench
