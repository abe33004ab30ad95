#include "convert/workers.h"

#include "convert/options.h"
#include "lib/base/processors.h"
#include "lib/storage/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <numeric>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace convert {
namespace {

// The variable that makes a process a worker: "NUMBER/COUNT"; it tells on descriptor 3.
constexpr char RoleVariable[] = "ZORNA_CONVERT_WORKER";
constexpr int RecordsDescriptor = 3;

// A path as a key for files that may be one file: absolute, cleaned, a page's number dropped
// ("post-2.jpg" is "post.jpg"'s page and may be "post-2.txt"'s picture).
QString fileKey(const QString& path) {
    static const QRegularExpression page(QStringLiteral("-[0-9]+(\\.[^./]*)?$"));
    QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QRegularExpressionMatch m = page.match(key);
    if (m.hasMatch())
        key = key.left(m.capturedStart()) + m.captured(1);
    return key;
}

// The workers, for the handler that passes a signal on to them.
std::array<volatile pid_t, MostJobs> workers{};

// The workers end as the signal ends them (removing their temporaries first), then this process.
extern "C" void passOnAndEnd(int signal) {
    for (const pid_t pid : workers)
        if (pid > 0)
            ::kill(pid, signal);
    for (const pid_t pid : workers)
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// One worker's pipe and what has come through it but is not yet a whole record.
struct Worker {
    pid_t pid = -1;
    int records = -1;
    QByteArray pending;
};

// Takes the whole records off the front of pending: "INDEX FAILED LENGTH\n" and LENGTH bytes of
// UTF-8.
void takeRecords(QByteArray& pending, InOrder& order, int inputs) {
    for (;;) {
        const qsizetype end = pending.indexOf('\n');
        if (end < 0)
            return;
        const QList<QByteArray> fields = pending.left(end).split(' ');
        bool ok = fields.size() == 3;
        const int index = ok ? fields[0].toInt(&ok) : -1;
        const int length = ok ? fields[2].toInt(&ok) : -1;
        if (!ok || index < 0 || index >= inputs || length < 0) {
            pending.clear(); // not from a worker of this program: nothing more is trusted
            return;
        }
        if (pending.size() < end + 1 + length)
            return;
        order.settle(index, {QString::fromUtf8(pending.mid(end + 1, length)), fields[1] == "1"});
        pending.remove(0, end + 1 + length);
    }
}

QString howItEnded(int status) {
    if (WIFSIGNALED(status))
        return QStringLiteral("its worker process ended by signal %1").arg(WTERMSIG(status));
    return QStringLiteral("its worker process ended with status %1").arg(WEXITSTATUS(status));
}

} // namespace

InOrder::InOrder(int count, Give give)
    : outcomes_(size_t(count)), settled_(size_t(count)), give_(std::move(give)) {}

void InOrder::add(int index, const QString& line, bool failed) {
    Outcome& outcome = outcomes_[size_t(index)];
    outcome.lines += line;
    outcome.failed = outcome.failed || failed;
}

void InOrder::settle(int index, const Outcome& outcome) {
    if (settled_[size_t(index)])
        return;
    add(index, outcome.lines, outcome.failed);
    settled_[size_t(index)] = true;
    while (next_ < int(settled_.size()) && settled_[size_t(next_)]) {
        Outcome done = std::exchange(outcomes_[size_t(next_)], {});
        anyFailed_ = anyFailed_ || done.failed;
        give_(next_++, done);
    }
}

std::vector<int> shareOut(const QStringList& inputs, const QString& outputDir, bool png,
                          int count) {
    // Inputs that share a key are one group: a union of the inputs by their keys.
    std::vector<int> parent(size_t(inputs.size()));
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](int i) {
        while (parent[size_t(i)] != i)
            i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        return i;
    };
    QHash<QString, int> firstWith;
    for (int i = 0; i < int(inputs.size()); ++i) {
        const QString& input = inputs[i];
        const QStringList keys =
            input == QLatin1String("-")
                ? QStringList{input}
                : QStringList{fileKey(input), fileKey(pictureFor(input, outputDir, png))};
        for (const QString& key : keys) {
            const auto it = firstWith.constFind(key);
            if (it == firstWith.constEnd())
                firstWith.insert(key, i);
            else
                parent[size_t(root(i))] = root(*it);
        }
    }
    // Groups in the order of their first input, dealt out in turn.
    std::vector<int> owner(size_t(inputs.size()));
    QHash<int, int> groupOf;
    for (int i = 0; i < int(inputs.size()); ++i) {
        const int r = root(i);
        auto it = groupOf.constFind(r);
        if (it == groupOf.constEnd())
            it = groupOf.insert(r, int(groupOf.size()));
        owner[size_t(i)] = *it % count;
    }
    return owner;
}

WorkerRole workerRole() {
    const QByteArray value = qgetenv(RoleVariable);
    const QList<QByteArray> parts = value.split('/');
    if (parts.size() != 2)
        return {};
    bool ok1 = false, ok2 = false;
    const int number = parts[0].toInt(&ok1), count = parts[1].toInt(&ok2);
    if (!ok1 || !ok2 || number < 0 || number >= count)
        return {};
    // The starting process gone, a worker stops at its next outcome rather than die writing it.
    std::signal(SIGPIPE, SIG_IGN);
    return {number, count, RecordsDescriptor};
}

bool tell(const WorkerRole& role, int index, const Outcome& outcome) {
    const QByteArray lines = outcome.lines.toUtf8();
    return writeAll(role.records, QByteArray::number(index) + (outcome.failed ? " 1 " : " 0 ") +
                                      QByteArray::number(lines.size()) + '\n' + lines);
}

void runWorkers(const std::vector<int>& owners, const QStringList& inputs,
                const QStringList& arguments, InOrder& order,
                const std::function<void()>& progress) {
    const int count =
        std::min(owners.empty() ? 0 : *std::max_element(owners.begin(), owners.end()) + 1,
                 int(workers.size()));
    std::vector<QByteArray> argumentBytes;
    for (const QString& a : arguments)
        argumentBytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : argumentBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    struct sigaction passOn {};
    std::array<struct sigaction, 3> before{};
    passOn.sa_handler = passOnAndEnd;
    sigemptyset(&passOn.sa_mask);
    const std::array<int, 3> handled = {SIGINT, SIGTERM, SIGHUP};
    for (size_t i = 0; i < handled.size(); ++i)
        ::sigaction(handled[i], &passOn, &before[i]);

    std::vector<Worker> started;
    for (int k = 0; k < count; ++k) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            break;
        // Descriptor 3 is where the worker tells; the pipe's own end must not be it already.
        int writeEnd = fds[1];
        if (writeEnd == RecordsDescriptor) {
            writeEnd = ::fcntl(fds[1], F_DUPFD_CLOEXEC, RecordsDescriptor + 1);
            ::close(fds[1]);
        }
        QByteArray role = QByteArray(RoleVariable) + '=' + QByteArray::number(k) + '/' +
                          QByteArray::number(count);
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, RoleVariable, sizeof RoleVariable - 1) != 0)
                env.push_back(*e);
        env.push_back(role.data());
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, writeEnd, RecordsDescriptor);
        pid_t pid = -1;
        const int spawned =
            ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(writeEnd);
        if (spawned != 0) {
            ::close(fds[0]);
            break;
        }
        workers[size_t(k)] = pid;
        started.push_back({pid, fds[0], {}});
    }

    // Records read as they come; a worker's end of its pipe closes when it ends.
    for (;;) {
        std::vector<pollfd> open;
        std::vector<Worker*> of;
        for (Worker& w : started)
            if (w.records >= 0) {
                open.push_back({w.records, POLLIN, 0});
                of.push_back(&w);
            }
        if (open.empty())
            break;
        if (::poll(open.data(), nfds_t(open.size()), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (size_t i = 0; i < open.size(); ++i) {
            if (!open[i].revents)
                continue;
            Worker& w = *of[i];
            char buffer[65536];
            const ssize_t n = ::read(w.records, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(w.records);
                w.records = -1;
                continue;
            }
            w.pending.append(buffer, n);
            const int given = order.given();
            takeRecords(w.pending, order, int(inputs.size()));
            if (order.given() != given)
                progress();
        }
    }

    // An input whose worker ended before telling its outcome, or that no worker took, fails.
    std::vector<QString> endings(size_t(count),
                                 QStringLiteral("no worker process could be started"));
    for (size_t k = 0; k < started.size(); ++k) {
        int status = 0;
        while (::waitpid(started[k].pid, &status, 0) < 0 && errno == EINTR) {
        }
        workers[k] = 0;
        endings[k] = howItEnded(status);
    }
    for (size_t i = 0; i < handled.size(); ++i)
        ::sigaction(handled[i], &before[i], nullptr);
    for (int i = 0; i < int(inputs.size()); ++i)
        if (!order.isSettled(i))
            order.settle(i, {QStringLiteral("%1: not converted: %2\n")
                                 .arg(inputs[i], endings[size_t(owners[size_t(i)])]),
                             true});
    progress();
}

} // namespace convert
