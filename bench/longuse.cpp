// W6: long use, conversions one after another, each text pasted into the text area and cleared
// by a double-click afterwards, as a user does.

#include "families.h"

#include "lib/application/application.h"
#include "lib/textarea/memo.h"
#include "ui/Unit1.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>
#include <malloc.h>

namespace bench {

namespace {
qint64 openFds() {
    return qint64(QDir(QStringLiteral("/proc/self/fd"))
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                      .size());
}
} // namespace

// Resident memory (after giving freed memory back) and open descriptors after each count of
// conversions in marks.
std::vector<LongUseMark> measureLongUse(TForm1& form, const QString& text,
                                        const std::vector<int>& marks) {
    std::vector<LongUseMark> figures;
    int done = 0;
    for (int mark : marks) {
        for (; done < mark; ++done) {
            form.Memo1->insertPlainText(text);
            Application->Guard([&] { form.BitBtn1Click(); });
            form.Memo1DblClick();
            QCoreApplication::processEvents();
        }
        malloc_trim(0);
        figures.push_back({mark, double(statusKb("VmRSS:")) / 1024.0, openFds()});
    }
    return figures;
}

void printLongUse(QTextStream& out, const std::vector<LongUseMark>& marks) {
    out << "W6 long use, 2,000 B pasted, converted, cleared: ";
    for (const LongUseMark& m : marks)
        out << (&m == &marks.front() ? "" : "; ") << "after " << m.conversions << ": RSS "
            << format(m.rssMb) << " MB, " << m.fds << " fds";
    out << "\n";
}

} // namespace bench
