// Benchmark of the conversion through the real window, offscreen, in a folder of its own, and of
// the command-line converter as whole processes. Run: build/bench/zorna-bench (--conversions,
// --emoji, --flushes, --converter or --hostile for that family alone). Each family of workloads has
// its own file (families.h); this one starts the process and runs them in order.

#include "families.h"
#include "workloads.h"

#include "lib/start/start.h"
#include "lib/text/codepage.h"
#include "shell/Communal.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextStream>

using namespace bench;

namespace {

// Processes the families start of this program, by their first argument and its count.
struct Child {
    const char* option;
    int argc;
    int (*run)(int argc, char** argv);
};
constexpr Child Children[] = {{"--measure-child", 4, measureChild},
                              {"--startup-child", 4, startupChild},
                              {"--first-child", 5, firstChild},
                              {"--typing-child", 2, typingChild}};

// Families printed alone, in the window of this process.
struct Alone {
    const char* option;
    int (*run)(TForm1& form, const QString& folder, QTextStream& out);
};
constexpr Alone Modes[] = {{"--conversions", conversionsAlone},
                           {"--emoji", emojiAlone},
                           {"--flushes", flushesAlone},
                           {"--converter", converterAlone},
                           {"--hostile", hostileAlone}};

// All families. First conversions and typing in fresh processes come first, before this one
// loads the machine's caches further.
int everything(TForm1& form, const QString& folder, QTextStream& out) {
    const int w3Lines = w3LineCount(form);
    const std::vector<FirstRow> first = measureFirstConversions(folder, w3Lines);
    const Typing typing = measureTyping();

    std::vector<Workload> window;
    std::vector<ConversionRow> rows;
    for (int number = 1; number <= WindowWorkloads; ++number) {
        window.push_back(workload(number, w3Lines));
        rows.push_back(measureConversion(form, window.back().name, window.back().text));
    }
    const QString& w2 = window[1].text;
    const Keystroke keystroke = measureKeystroke(form, w2);
    const Emoji emoji = measureEmoji(form, w2);
    rows.insert(rows.begin() + 2, emoji.conversion); // beside W2: the same prose with emoji
    const std::vector<LongUseMark> longUse =
        measureLongUse(form, workloads::chineseProse(2000, 40, 200, 3), {100, 1000});
    const Startup startup = measureStartup(folder);
    const Converter converter =
        measureConverter(form, folder, w2, window[2].text, rows[0].whole.median());
    const Flushes flushesW1 = measureFlushes(form, window[0].text);
    const Flushes flushesW2 = measureFlushes(form, w2);

    out << "Code page " << codepage::name() << ", " << Runs << " runs after a warm-up; times in ms "
        << "as median (min-max), memory in MB above the idle program.\n\n";
    printConversions(out, rows);
    out << "\n";
    printFirstConversions(out, first);
    out << "\n";
    printKeystroke(out, keystroke);
    printEmojiKeystroke(out, emoji);
    printTyping(out, typing);
    printStartup(out, startup);
    printLongUse(out, longUse);
    out << "\n";
    printConverter(out, converter);
    out << "\n";
    printFlushes(out, folder, flushesW1, flushesW2);
    out << "\n";
    out.flush();
    // Last: its texts fill Qt's caches with glyphs no other family draws.
    return hostileAlone(form, folder, out);
}

} // namespace

int main(int argc, char** argv) {
    for (const Child& child : Children)
        if (argc >= child.argc && qstrcmp(argv[1], child.option) == 0)
            return child.run(argc, argv);
    start::WindowProcess app(argc, argv, start::Display::Offscreen);
    QTemporaryDir folder;
    Communal::SetProgramFolder(folder.path());
    answerBoxes();
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    QTextStream out(stdout);
    for (const Alone& mode : Modes)
        if (argc >= 2 && qstrcmp(argv[1], mode.option) == 0)
            return mode.run(form, folder.path(), out);
    return everything(form, folder.path(), out);
}
