#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// A batch in several processes at once. A text area is a widget, which Qt keeps to the main
// thread, so a batch runs on more cores as more processes: the converter starts workers of itself
// with the same command line, each converts its share of the inputs, and says what became of each
// input on a pipe of its own. What is said comes out in the inputs' order, as from one process.
namespace convert {

// What became of one input: its lines for standard error, and whether it failed.
struct Outcome {
    QString lines;
    bool failed = false;
};

// Gives outcomes on in the inputs' order, each once it is settled and all before it are.
class InOrder {
public:
    using Give = std::function<void(int index, const Outcome& outcome)>;
    InOrder(int count, Give give);
    void add(int index, const QString& line, bool failed);
    void settle(int index, const Outcome& outcome = {});
    bool isSettled(int index) const { return settled_[size_t(index)]; }
    int given() const { return next_; }
    bool anyFailed() const { return anyFailed_; }

private:
    std::vector<Outcome> outcomes_;
    std::vector<bool> settled_;
    Give give_;
    int next_ = 0;
    bool anyFailed_ = false;
};

// For each input, the worker of count that converts it. Inputs whose pictures (pages included)
// could be the same file, or one another's input, go to the same worker, in their order.
std::vector<int> shareOut(const QStringList& inputs, const QString& outputDir, bool png, int count);

// This process's part when it is a worker: its number of count, and where it tells outcomes.
struct WorkerRole {
    int number = -1; // -1: not a worker
    int count = 0;
    int records = -1;
};
WorkerRole workerRole();
// Tells the starting process input index's outcome; false when it cannot be told.
bool tell(const WorkerRole& role, int index, const Outcome& outcome);

// Runs workers of this program with arguments, worker k converting the inputs whose owner is k,
// and gives each outcome to order as it comes. An input of a worker that ended without telling its
// outcome fails, its line saying how the worker ended. progress is called whenever outcomes were
// given.
void runWorkers(const std::vector<int>& owners, const QStringList& inputs,
                const QStringList& arguments, InOrder& order,
                const std::function<void()>& progress);

} // namespace convert
