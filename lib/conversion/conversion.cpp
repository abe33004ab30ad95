#include "lib/conversion/conversion.h"

#include "lib/base/profile.h"
#include "lib/conversion/footer.h"
#include "lib/picture/picture.h"
#include "lib/storage/files.h"
#include "lib/text/codepage.h"
#include "lib/textarea/memo.h"

namespace conversion {

void appendFooter(TMemo& memo) {
    for (const QString& line : footer::lines())
        memo.AddLine(line);
}

std::optional<Stored> convert(TMemo& memo, const QString& folder, const QDateTime& now) {
    if (codepage::byteLength(memo.Text()) > MaxTextLength)
        return std::nullopt;
    // The footer's lines scroll the text area to its end, which lays out the last screen of the
    // text: its new glyphs are hinted on every core first, as the picture's others are.
    {
        ProfileStage stage(&ConversionProfile::layout);
        prepareUnlaidBlocks(memo);
    }
    appendFooter(memo);
    const QByteArray copy = codepage::encode(memo.Text());
    // The picture goes to the disk as it is compressed, the copy meanwhile.
    return Stored{saveNewPair(
        folder, now, [&memo](const PutPiece& put) { put(picture::compress(memo, {}, put)); },
        copy)};
}

} // namespace conversion
