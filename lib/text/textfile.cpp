#include "lib/text/textfile.h"

namespace textfile {

bool looksLikeText(QByteArrayView bytes) {
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff"))
        return true;
    return !bytes.contains('\0');
}

} // namespace textfile
