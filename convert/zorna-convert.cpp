// zorna-convert: the window's conversion for scripts and batches. Each text goes into a text area
// set up as the window's own, offscreen, and through the same footer and picture code, so the
// JPEG is the window's byte for byte.

#include "convert/options.h"
#include "convert/workers.h"
#include "lib/base/exception.h"
#include "lib/base/processors.h"
#include "lib/conversion/conversion.h"
#include "lib/glyphs/prerender.h"
#include "lib/longtext/longtext.h"
#include "lib/picture/jpegwriter.h"
#include "lib/picture/picture.h"
#include "lib/start/start.h"
#include "lib/storage/files.h"
#include "lib/text/codepage.h"
#include "lib/text/textfile.h"
#include "lib/textarea/memo.h"
#include "lib/textarea/textarea.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QSet>
#include <climits>
#include <csignal>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

constexpr int Failed = 1;
constexpr int UsageError = 2;

// The most one text may be. Past it a text is refused before it is read whole; under it the
// converter stays within a few hundred megabytes.
constexpr qsizetype MostBytes = 64 * 1024 * 1024;
// Texts longer than this many characters go into pages a section at a time.
constexpr qsizetype SectionLength = 1 << 20;

// A file the converter will not take, said as it stands (no full stop added).
struct Refusal {
    QString message;
};

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The text file's bytes as the text area's text, with any of CR LF, LF and CR; the window's text
// copies are in the code page. Bytes not valid in the encoding are refused, never guessed at.
QString textOfFile(const QByteArray& bytes, const QByteArray& encoding) {
    textfile::Decoded decoded = textfile::decode(bytes, encoding);
    if (decoded.invalidAt >= 0)
        throw Refusal{QStringLiteral("not valid %1 at byte %2 (try --encoding)")
                          .arg(QString::fromLatin1(decoded.encoding))
                          .arg(decoded.invalidAt + 1)};
    return textfile::withLineFeeds(std::move(decoded.text));
}

bool sameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Standard error in the terminal's code page (the locale's), not Qt's UTF-8.
void printError(const QString& text) {
    std::fputs(codepage::encode(text).constData(), stderr);
}

void writeStandardOutput(const QByteArray& jpeg) {
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        out.write(jpeg) != jpeg.size())
        throw Exception(QStringLiteral("Stream write error"));
}

// Files done of the total, the current one and the time so far, on one line of a terminal.
class Progress {
public:
    Progress(bool shown, int total) : shown_(shown), total_(total) { clock_.start(); }
    void show(int done, const QString& file) {
        if (!shown_)
            return;
        printError(QStringLiteral("\r\033[K%1/%2 %3 %4 s")
                       .arg(QString::number(done), QString::number(total_), file,
                            QString::number(double(clock_.elapsed()) / 1000.0, 'f', 1)));
        std::fflush(stderr);
    }
    void clear() {
        if (shown_)
            std::fputs("\r\033[K", stderr);
    }

private:
    bool shown_;
    int total_;
    QElapsedTimer clock_;
};

// Finishes one picture's save at a time on a thread of its own while the next text is converted:
// its last piece (a post's whole picture) written, then flushed before its name is given, mostly
// waits on the disk, not on the processor. A failure is kept with the input it came from, to be
// reported under that input's name.
class Saver {
public:
    struct Failure {
        int index; // the input's
        std::exception_ptr error;
    };

    Saver() = default;
    Saver(const Saver&) = delete;
    Saver& operator=(const Saver&) = delete;
    ~Saver() { wait(); }

    void finish(int index, std::shared_ptr<WholeFileSaving> file, QByteArray last) {
        wait();
        const auto end = [file, last = std::move(last)] {
            file->put(last);
            file->finish();
        };
        try {
            pending_ = std::async(std::launch::async, end);
            index_ = index;
        } catch (const std::system_error&) {
            end(); // no thread to be had: here, as a failure of this input
        }
    }
    // Waits for the save under way, keeping its failure.
    void wait() {
        if (!pending_.valid())
            return;
        try {
            pending_.get();
        } catch (...) {
            failures_.push_back({index_, std::current_exception()});
        }
    }
    std::vector<Failure> takeFailures() { return std::exchange(failures_, {}); }
    // The input whose save may still be under way; -1 when none is.
    int saving() const { return pending_.valid() ? index_ : -1; }

private:
    std::future<void> pending_;
    int index_ = -1;
    std::vector<Failure> failures_;
};

class Converter {
public:
    explicit Converter(const convert::Options& options) : options_(options) {
        textarea::setUpOffscreen(memo_, options.font, TMemo::outerWidthFor(options.width),
                                 options.scale);
        if (options.color.isValid())
            memo_.SetFontColor(options.color);
        if (options.background.isValid())
            memo_.SetColor(options.background);
    }

    // The pages written for input, the index-th; 0 for one picture.
    int convert(int index, const QString& input) {
        const QString text = textFrom(input);
        QString picture = options_.output;
        if (picture.isEmpty())
            picture = input == QLatin1String("-")
                          ? QStringLiteral("-")
                          : convert::pictureFor(input, options_.outputDir, options_.stored.png);
        if (options_.pageHeight && text.size() > SectionLength)
            return writeInSections(input, picture, text);
        textarea::setOffscreenText(memo_, text);
        if (options_.footer)
            conversion::appendFooter(memo_);
        if (picture == QLatin1String("-")) {
            writeStandardOutput(picture::compress(memo_, options_.stored));
            return 0;
        }
        if (!options_.pageHeight) {
            claim(input, picture);
            // Written as it is compressed: the start of a tall picture is on the disk by the end.
            auto file = std::make_shared<WholeFileSaving>(picture);
            QByteArray last = picture::compress(
                memo_, options_.stored, [&file](QByteArrayView piece) { file->put(piece); });
            saver_.finish(index, std::move(file), std::move(last));
            return 0;
        }
        const MemoSnapshot snapshot(memo_);
        if (limits_.maxBytes) {
            // Every page is made before any is saved: one that cannot fit fails the text whole.
            std::vector<picture::MadePage> pages =
                picture::makePages(snapshot, limits_, options_.stored, options_.pageNumbers);
            for (size_t i = 0; i < pages.size(); ++i)
                claim(input, convert::pageOf(picture, int(i) + 1));
            for (size_t i = 0; i < pages.size(); ++i)
                savePage(convert::pageOf(picture, int(i) + 1), std::exchange(pages[i].stream, {}));
            return int(pages.size());
        }
        const std::vector<picture::Page> pages =
            picture::cutIntoPages(snapshot, options_.pageHeight);
        const int total = int(pages.size());
        for (int i = 1; i <= total; ++i)
            claim(input, convert::pageOf(picture, i));
        for (int i = 1; i <= total; ++i)
            savePage(convert::pageOf(picture, i),
                     picture::makePage(snapshot, pages[size_t(i - 1)].firstLine, limits_,
                                       options_.stored, number(i, total))
                         .stream);
        return total;
    }

    // Saves that failed since the last call, the one under way waited for when asked.
    std::vector<Saver::Failure> failures(bool wait) {
        if (wait)
            saver_.wait();
        return saver_.takeFailures();
    }
    int saving() const { return saver_.saving(); }

private:
    // The text of input, refused before it is laid out when it cannot make a picture.
    QString textFrom(const QString& input) {
        QByteArray bytes = readWholeFile(input, MostBytes);
        if (bytes.size() > MostBytes)
            throw Refusal{QStringLiteral("larger than 64 MB, the most a text may be")};
        if (!textfile::looksLikeText(bytes, options_.encoding))
            throw Refusal{QStringLiteral("not a text file")};
        QString text = textOfFile(bytes, options_.encoding);
        bytes = QByteArray();
        // The glyphs' metrics, which the height and the layout need, come with their outlines
        // kept for painting; a book with pages does this a section at a time.
        if (!options_.pageHeight || text.size() <= SectionLength)
            prerender::prepare(memo_.document()->defaultFont(), text);
        // Without pages, far too many lines are refused as the encoder would refuse them,
        // without laying them out.
        if (!options_.pageHeight &&
            longtext::tallerThan(memo_, text, JpegWriter::MaxDimension - picture::ExtraHeight))
            throw Exception(QStringLiteral("JPEG error #%1").arg(JpegWriter::ImageTooBig));
        // Longer than the window takes (line breaks as CR LF): only the converter lays it out.
        if (codepage::byteLength(text) + text.count(QLatin1Char('\n')) > conversion::MaxTextLength)
            text = longtext::cutAtWraps(memo_, text);
        return text;
    }

    // A book is laid out a section of paragraphs at a time, so that only one section's lines are
    // held. The lines of a section's last page go on with the next section: pages start at a
    // line and lines lay out the same from any line's start, so the pages are the whole text's.
    // Where each section starts and ends, and its pages' lines, are found first: a page's number
    // needs how many there are, and with --max-bytes each page is made to fit then, so that a
    // line too large fails the text before anything is saved. Then each section is laid out
    // again and its pages made with their numbers, at the quality found for them or lower.
    int writeInSections(const QString& input, const QString& picture, const QString& text) {
        std::vector<Section> sections = sectionsOf(text);
        int total = 0;
        for (const Section& section : sections)
            total += int(section.pages.size());
        int page = 0;
        for (Section& section : sections) {
            layOut(text, section);
            const MemoSnapshot snapshot(memo_);
            for (picture::MadePage& made : section.pages) {
                const QString name = convert::pageOf(picture, ++page);
                claim(input, name);
                // A page that fitted with a shorter number may pass the limit with its own: it
                // is made at a lower quality, and past the lowest the text fails here.
                if (!picture::renumber(snapshot, made, limits_, options_.stored,
                                       number(page, total)))
                    throw Exception(QStringLiteral("Page %1 with its number takes more than %2 "
                                                   "bytes")
                                        .arg(page)
                                        .arg(limits_.maxBytes));
                savePage(name, std::exchange(made.stream, {}));
            }
        }
        return total;
    }

    // Part of a book: characters start .. end - 1 of its text, and each page whose first line it
    // holds but the one going on with the next section: its lines, and the quality it fitted at.
    struct Section {
        qsizetype start = 0;
        qsizetype end = 0;
        bool last = false;
        std::vector<picture::MadePage> pages;
    };

    std::vector<Section> sectionsOf(const QString& text) {
        std::vector<Section> sections;
        Section section;
        int pages = 0;               // in the sections before
        int shorter = 0;             // lines of the last page cut shorter to fit
        for (qsizetype from = 0;;) { // where the section's text after the open page starts
            section.end = text.size();
            if (section.end - from > SectionLength) {
                const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'), from + SectionLength);
                if (lineBreak >= 0)
                    section.end = lineBreak + 1;
            }
            section.last = section.end == text.size();
            layOut(text, section);
            const MemoSnapshot snapshot(memo_);
            const int count = snapshot.lineCount();
            int first = 0;
            do {
                picture::MadePage made = picture::cutPage(snapshot, first, limits_);
                if (!section.last && made.page.endLine == count)
                    break; // the open page
                // A JPEG page that three bands of it show far under the limit is not made whole
                // here, only when it is saved (at a lower quality, should it pass the limit).
                if (limits_.maxBytes && (options_.stored.png || shorter ||
                                         picture::expectedSize(snapshot, made, options_.stored) >
                                             limits_.maxBytes / 4)) {
                    const int page = pages + int(section.pages.size()) + 1;
                    // After a page cut shorter to fit, the next is tried at twice its lines at
                    // most, not at a whole page's worth that would only be cut down again.
                    const int end = shorter ? first + 2 * shorter : INT_MAX;
                    const int cut = qMin(end, made.page.endLine);
                    made = picture::makePage(snapshot, first, limits_, options_.stored,
                                             number(page, page), end);
                    if (made.page.endLine < cut)
                        shorter = made.page.endLine - first;
                    made.stream.clear();
                }
                first = made.page.endLine;
                section.pages.push_back(std::move(made));
            } while (first < count);
            const bool last = section.last;
            const qsizetype next = first < snapshot.lineCount()
                                       ? section.start + snapshot.lineStart(first)
                                       : section.end;
            pages += int(section.pages.size());
            sections.push_back(std::exchange(section, {}));
            if (last)
                return sections;
            section.start = next;
            from = sections.back().end;
        }
    }

    void layOut(const QString& text, const Section& section) {
        const QString part = text.mid(section.start, section.end - section.start);
        prerender::prepare(memo_.document()->defaultFont(), part);
        textarea::setOffscreenText(memo_, part);
        if (section.last && options_.footer)
            conversion::appendFooter(memo_);
    }

    // "2/5" for page 2 of 5, unless the text is one page or numbers are left out.
    QString number(int page, int total) const {
        return options_.pageNumbers && total > 1 ? picture::pageNumber(page, total) : QString();
    }

    // Pages, each as tall as a picture may be, are saved one after another, not while the next
    // is made: two at once would hold twice the memory.
    void savePage(const QString& path, const QByteArray& bytes) {
        saver_.wait();
        saveWholeFile(path, bytes);
    }

    // An output never replaces its own input, nor a picture the same command wrote earlier.
    void claim(const QString& input, const QString& picture) {
        if (input != QLatin1String("-") && sameFile(input, picture))
            throw Exception(QStringLiteral("Cannot create file \"%1\". It is the text being "
                                           "converted")
                                .arg(native(picture)));
        const QString key = QDir::cleanPath(QFileInfo(picture).absoluteFilePath());
        if (written_.contains(key))
            throw Exception(QStringLiteral("Cannot create file \"%1\". Another text of this run "
                                           "was converted to it")
                                .arg(native(picture)));
        written_.insert(key);
    }

    const convert::Options& options_;
    const picture::PageLimits limits_{options_.pageHeight, options_.pageExact, options_.maxBytes};
    TMemo memo_;
    // A later text draws many glyphs of the earlier ones at sub-pixel positions not drawn yet.
    prerender::KeepingOutlines outlines_;
    QSet<QString> written_;
    Saver saver_; // last: its save under way ends before the rest goes
};

} // namespace

int main(int argc, char* argv[]) {
    const start::ConverterProcess app(argc, argv);

    const convert::Command command =
        convert::parseCommandLine(QCoreApplication::arguments(), ::isatty(STDOUT_FILENO));
    switch (command.kind) {
    case convert::Command::Print:
        std::fputs(command.text.toLocal8Bit().constData(), stdout);
        return 0;
    case convert::Command::UsageError:
        printError(QStringLiteral("zorna-convert: %1\nTry 'zorna-convert --help' for more "
                                  "information.\n")
                       .arg(command.text));
        return UsageError;
    case convert::Command::Convert:
        break;
    }
    const convert::Options& options = command.options;
    const QStringList& inputs = options.inputs;
    const convert::WorkerRole role = convert::workerRole();
    removeTemporariesOnSignals();
    // A face that is not installed is drawn in another: a warning says which, and the pictures
    // are made all the same.
    if (!options.missingFont.isEmpty() && role.number < 0)
        printError(QStringLiteral("zorna-convert: warning: font '%1' is not installed; '%2' is "
                                  "used instead\n")
                       .arg(options.missingFont, QFontInfo(options.font).family()));

    Progress progress(!options.quiet && role.number < 0 && inputs.size() > 1 &&
                          ::isatty(STDERR_FILENO),
                      int(inputs.size()));
    convert::InOrder order(int(inputs.size()), [&](int, const convert::Outcome& outcome) {
        if (outcome.lines.isEmpty())
            return;
        progress.clear();
        printError(outcome.lines);
    });
    const int jobs = role.number >= 0 ? role.count
                                      : qMin(options.jobs ? options.jobs : base::processors(),
                                             int(inputs.size()));
    const std::vector<int> owners =
        jobs > 1 ? convert::shareOut(inputs, options.outputDir, options.stored.png, jobs)
                 : std::vector<int>(size_t(inputs.size()), 0);
    if (role.number < 0 && jobs > 1) {
        progress.show(0, inputs[0]);
        convert::runWorkers(owners, inputs, QCoreApplication::arguments(), order, [&] {
            if (order.given() < inputs.size())
                progress.show(order.given(), inputs[order.given()]);
        });
        progress.clear();
        return start::ConverterProcess::leave(order.anyFailed() ? Failed : 0);
    }

    // This process converts: every input, or a worker's share. An input's outcome is settled
    // once its files are on disk.
    const int mine = qMax(role.number, 0);
    Converter converter(options);
    std::map<int, convert::Outcome> open;
    const auto settle = [&](int index, const convert::Outcome& outcome) {
        if (role.number < 0)
            order.settle(index, outcome);
        else if (!convert::tell(role, index, outcome))
            std::raise(SIGTERM); // the starting process is gone: its temporaries go with it
    };
    const auto settleSaved = [&](bool wait) {
        for (const Saver::Failure& f : converter.failures(wait)) {
            convert::Outcome& outcome = open[f.index];
            outcome.lines +=
                QStringLiteral("%1: %2\n").arg(inputs[f.index], exceptionBoxText(f.error));
            outcome.failed = true;
        }
        const int saving = converter.saving();
        for (auto it = open.begin(); it != open.end();) {
            if (it->first == saving) {
                ++it;
                continue;
            }
            settle(it->first, it->second);
            it = open.erase(it);
        }
    };
    for (int i = 0; i < int(inputs.size()); ++i) {
        if (owners[size_t(i)] != mine)
            continue;
        const QString& input = inputs[i];
        progress.show(i, input);
        convert::Outcome& outcome = open[i];
        try {
            const int pages = converter.convert(i, input);
            // More pages than a post takes there is no failure: where each post ends is.
            if (options.perPost && pages > options.perPost)
                outcome.lines += QStringLiteral("%1: note: %2 pages take %3 posts on %4, at %5 "
                                                "pictures a post\n")
                                     .arg(input)
                                     .arg(pages)
                                     .arg((pages + options.perPost - 1) / options.perPost)
                                     .arg(options.platform)
                                     .arg(options.perPost);
        } catch (const Refusal& refusal) {
            outcome.lines += QStringLiteral("%1: %2\n").arg(input, refusal.message);
            outcome.failed = true;
        } catch (...) {
            outcome.lines +=
                QStringLiteral("%1: %2\n").arg(input, exceptionBoxText(std::current_exception()));
            outcome.failed = true;
        }
        settleSaved(false);
    }
    settleSaved(true);
    progress.clear();
    return start::ConverterProcess::leave(order.anyFailed() ? Failed : 0);
}
