#pragma once

#include <QString>
#include <variant>
#include <vector>

class QTextStream;

namespace bench {

// Times of several runs, printed as "median (min-max)".
struct Spread {
    std::vector<double> values;
    double median() const;
};

double median(std::vector<double> values);
QString format(double value, int precision = 1);
QString format(const Spread& spread, int precision = 1);

// A column: its heading, its width (left-aligned, never cut), the digits after the point.
struct Column {
    QString heading;
    int width;
    int precision = 1;
};

// A cell holds what was measured; it becomes text only when the table is printed.
using Cell = std::variant<QString, double, Spread>;

class Table {
public:
    explicit Table(std::vector<Column> columns) : columns_(std::move(columns)) {}
    void add(std::vector<Cell> row) { rows_.push_back(std::move(row)); }
    void print(QTextStream& out) const;

private:
    std::vector<Column> columns_;
    std::vector<std::vector<Cell>> rows_;
};

} // namespace bench
