// W1 to W3 through the window: per workload the picture, the whole conversion, its stages, peak
// memory above the idle program, and libjpeg alone on the same raster.

#include "families.h"

#include "ui/Unit1.h"

#include <QTextStream>
#include <malloc.h>

namespace bench {

ConversionRow measureConversion(TForm1& form, const QString& name, const QString& text) {
    convertProfiled(form, text, true); // warm-up: fonts and glyph caches
    ConversionRow row;
    row.name = name;
    std::vector<double> layout, paint, compress, write, peak;
    for (int i = 0; i < Runs; ++i) {
        malloc_trim(0); // what earlier runs freed is given back, so the peak counts this run
        resetPeak();
        const qint64 idle = statusKb("VmRSS:");
        const Stages st = convertProfiled(form, text, true);
        peak.push_back(double(statusKb("VmHWM:") - idle) / 1024.0);
        row.whole.values.push_back(st.whole);
        layout.push_back(st.layout);
        paint.push_back(st.paint);
        compress.push_back(st.compress);
        write.push_back(st.write);
    }
    row.encoder.values = encoderAlone(form, Runs, &row.picture);
    row.layout = median(layout);
    row.paint = median(paint);
    row.compress = median(compress);
    row.write = median(write);
    row.peak = median(peak);
    return row;
}

void printConversions(QTextStream& out, const std::vector<ConversionRow>& rows) {
    Table table({{QStringLiteral("workload"), 27},
                 {QStringLiteral("picture"), 13},
                 {QStringLiteral("whole"), 20},
                 {QStringLiteral("layout"), 9},
                 {QStringLiteral("paint"), 9},
                 {QStringLiteral("compress"), 9},
                 {QStringLiteral("write"), 9},
                 {QStringLiteral("encoder alone"), 20},
                 {QStringLiteral("ratio"), 7, 2},
                 {QStringLiteral("peak"), 7}});
    for (const ConversionRow& r : rows)
        table.add({r.name, QStringLiteral("%1 x %2").arg(r.picture.width()).arg(r.picture.height()),
                   r.whole, r.layout, r.paint, r.compress, r.write, r.encoder,
                   r.whole.median() / r.encoder.median(), r.peak});
    table.print(out);
    out << "Ratio: the whole conversion against the encoder alone on the same picture (target 1.5 "
           "for W2, at every device pixel ratio).\n";
}

int conversionsAlone(TForm1& form, const QString&, QTextStream& out) {
    const int w3Lines = w3LineCount(form);
    std::vector<ConversionRow> rows;
    // W3 fills the encoder's limit at ratio 1: above it the picture falls back to a lower ratio.
    const int last = form.devicePixelRatioF() > 1 ? 2 : WindowWorkloads;
    for (int number = 1; number <= last; ++number) {
        const Workload w = workload(number, w3Lines);
        rows.push_back(measureConversion(form, w.name, w.text));
    }
    out << "Device pixel ratio " << form.devicePixelRatioF() << ", " << Runs
        << " runs after a warm-up; times in ms as median (min-max), memory in MB above the idle "
           "program.\n\n";
    printConversions(out, rows);
    return 0;
}

} // namespace bench
