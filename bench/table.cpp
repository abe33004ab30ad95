/*
 * Reduces measurements to text: the median of a sorted copy, fixed-point numbers, and a Spread
 * shown as median with its range. Table keeps cells as measured values and turns them into strings
 * only in print, using each column's precision and padding each column to its width.
 */
#include "table.h"

#include <QTextStream>
#include <algorithm>

namespace bench {

// The vector is taken by value, so sorting leaves the caller's order intact. For example,
// {3,1,2,4} sorts to 1,2,3,4, giving (2+3)/2 = 2.5. An empty input gives 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Spread::median() const {
    return bench::median(values);
}

QString format(double value, int precision) {
    return QString::number(value, 'f', precision);
}

QString format(const Spread& spread, int precision) {
    if (spread.values.empty())
        return QStringLiteral("-");
    const auto [lo, hi] = std::minmax_element(spread.values.begin(), spread.values.end());
    return QStringLiteral("%1 (%2-%3)")
        .arg(format(spread.median(), precision), format(*lo, precision), format(*hi, precision));
}

// A row shorter than the columns is padded with empty cells. Cells beyond the last column are
// never printed. leftJustified pads without cutting, so text longer than its width pushes later
// columns right.
void Table::print(QTextStream& out) const {
    auto line = [&](auto&& text) {
        for (size_t i = 0; i < columns_.size(); ++i)
            out << text(i).leftJustified(columns_[i].width);
        out << "\n";
    };
    line([&](size_t i) { return columns_[i].heading; });
    for (const std::vector<Cell>& row : rows_)
        line([&](size_t i) {
            if (i >= row.size())
                return QString();
            const int precision = columns_[i].precision;
            return std::visit(
                [&](const auto& cell) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(cell)>, QString>)
                        return cell;
                    else
                        return format(cell, precision);
                },
                row[i]);
        });
}

} // namespace bench
