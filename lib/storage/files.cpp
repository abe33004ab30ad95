#include "lib/storage/files.h"

#include "lib/base/exception.h"
#include "lib/base/profile.h"
#include "lib/text/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <future>
#include <limits>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// The prefix, six letters or digits, then ".part": hidden from the file manager, and no name a
// conversion or a person would give.
constexpr char TemporaryPrefix[] = ".zorna-";

const QRegularExpression& temporaryPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^%1[A-Za-z0-9]{6}\\.part$")
            .arg(QRegularExpression::escape(QLatin1String(TemporaryPrefix))));
    return pattern;
}

QByteArray newTemporaryName() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = TemporaryPrefix;
    for (int i = 0; i < 6; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    return name + ".part";
}

// The temporaries being written, for a signal's handler: a save holds a slot from just before the
// temporary's creation until it is renamed or removed. The handler only reads slots and calls
// unlinkat, both safe in a handler; a slot read just after its rename, or just before its file
// is created, names nothing and is passed over.
constexpr int Free = -1, Filling = -2;
struct Writing {
    std::atomic<int> dir{Free};
    char name[sizeof TemporaryPrefix + 16] = {};
};
std::array<Writing, 16> writing;
// Set by the handler: a temporary created from then on is removed by its creator. Counted: the
// temporaries being created now, on threads the handler waits for.
std::atomic<bool> ending{false};
std::atomic<int> creating{0};
thread_local bool creatingHere = false; // this thread counts in creating
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

class WritingSlot {
public:
    WritingSlot(int dir, const QByteArray& name) {
        for (Writing& w : writing) {
            int free = Free;
            if (!w.dir.compare_exchange_strong(free, Filling))
                continue;
            std::memcpy(w.name, name.constData(), size_t(name.size()) + 1);
            w.dir.store(dir);
            slot_ = &w;
            return;
        }
        // More saves at once than slots: this one is left to removeStrayTemporaries.
    }
    ~WritingSlot() {
        if (slot_)
            slot_->dir.store(Free);
    }
    WritingSlot(const WritingSlot&) = delete;
    WritingSlot& operator=(const WritingSlot&) = delete;

private:
    Writing* slot_ = nullptr;
};

void removeWriting() {
    for (const Writing& w : writing) {
        const int dir = w.dir.load();
        if (dir >= 0)
            ::unlinkat(dir, w.name, 0);
    }
}

extern "C" void removeTemporariesAndEnd(int signal) {
    ending.store(true);
    removeWriting();
    // A temporary created on another thread meanwhile is named already: once it is there, its
    // creator removes it, or this does. Every other creation is waited for, however long a busy
    // machine keeps its thread off the processor (a 50 ms wait left one); not this thread's own,
    // which this interrupted, and not past 2 s, should a creation hang.
    const int own = creatingHere ? 1 : 0;
    for (int i = 0; i < 20000 && creating.load() > own; ++i) {
        const timespec pause{0, 100 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    removeWriting();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

[[noreturn]] void cannotCreate(const QString& path, int error) {
    throw Exception(QStringLiteral("Cannot create file \"%1\". %2")
                        .arg(QDir::toNativeSeparators(path), codepage::errorText(error)));
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

int renameNoReplace(int dir, const char* from, const char* to) {
    if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return -1;
    // A file system without it: a second link to the file fails as well when the name is taken.
    if (::linkat(dir, from, dir, to, 0) != 0)
        return -1;
    ::unlinkat(dir, from, 0);
    return 0;
}

// A new file of this program's own in dir, under a temporary name, open for writing and locked.
// The lock, held until the file has its final name, tells a start-up that it is not a stray; a
// signal's handler removes it while it has its temporary name.
class Temporary {
public:
    Temporary(int dir, const QString& given) : dir_(dir) {
        ++creating;
        creatingHere = true;
        for (;;) {
            name_ = newTemporaryName();
            slot_.emplace(dir, name_); // before the file is there, for a signal's handler
            if (ending.load())
                break; // the process is ending: nothing to create
            file_.reset(
                ::openat(dir, name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (file_.get() < 0 && errno == EEXIST)
                continue;
            if (file_.get() < 0)
                break;
            struct stat st {};
            if (::flock(file_.get(), LOCK_EX) == 0 && ::fstat(file_.get(), &st) == 0 &&
                st.st_nlink > 0)
                break;
            // Taken for a stray and removed in the moment before the lock: start again.
        }
        const int error = errno;
        creatingHere = false;
        --creating;
        if (ending.load()) {
            // The handler may have looked before the file was there. Nothing more is created or
            // reported: a failure thrown now could end the process (or let it end) before the
            // handler has removed the others' temporaries, and the handler ends it soon.
            if (file_.get() >= 0)
                remove();
            for (;;)
                ::pause();
        }
        if (file_.get() < 0)
            cannotCreate(given, error);
    }
    // Gone unless it was given its final name (a name it no longer has).
    ~Temporary() { remove(); }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    int get() const { return file_.get(); }
    const char* name() const { return name_.constData(); }
    void remove() { ::unlinkat(dir_, name_.constData(), 0); }
    void close() { file_.reset(); }
    bool write(QByteArrayView data) const { return writeAll(file_.get(), data); }
    // Writes the next piece and sets it on its way to the disk at once, so that a flush at the
    // end has the last piece left.
    bool writePiece(QByteArrayView piece) {
        if (piece.isEmpty()) // a range of 0 bytes would be the rest of the file
            return true;
        if (!write(piece))
            return false;
        ::sync_file_range(file_.get(), written_, off_t(piece.size()), SYNC_FILE_RANGE_WRITE);
        written_ += off_t(piece.size());
        return true;
    }
    bool flush() const { return ::fdatasync(file_.get()) == 0; }

private:
    int dir_;
    QByteArray name_;
    Descriptor file_;
    off_t written_ = 0;
    std::optional<WritingSlot> slot_;
};

// Straight into what is there: a device or a pipe cannot be replaced, nor flushed.
void writeInto(const QString& path, QByteArrayView data) {
    const Descriptor file(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC));
    if (file.get() < 0)
        cannotCreate(path, errno);
    if (!writeAll(file.get(), data))
        throw Exception(QStringLiteral("Stream write error"));
}

} // namespace

// What is at the name decides how it is saved: into a device or a pipe as it is, at once;
// through a link into the file it leads to; otherwise by a temporary renamed into place.
struct WholeFileSaving::Private {
    Private(const QString& given, bool replace) : given(given), replace(replace) {
        QString path = given;
        struct stat there {};
        if (replace && ::stat(QFile::encodeName(path).constData(), &there) == 0) {
            if (!S_ISREG(there.st_mode) && !S_ISDIR(there.st_mode)) {
                inPlace = true;
                return;
            }
            // Through a link, the file it leads to is replaced and the link stays.
            if (S_ISREG(there.st_mode))
                path = QFileInfo(path).canonicalFilePath();
        }
        const QFileInfo info(path);
        finalName = QFile::encodeName(info.fileName());
        dir.reset(
            ::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() < 0)
            cannotCreate(given, errno);
        file.emplace(dir.get(), given);
    }

    void put(QByteArrayView piece) {
        if (inPlace)
            held.append(piece);
        else if (written)
            written = file->writePiece(piece);
    }

    // False when the name was taken and is kept.
    bool finish() {
        if (inPlace) {
            writeInto(given, held);
            return true;
        }
        if (written) {
            ProfileStage stage(&ConversionProfile::flush);
            written = file->flush();
        }
        if (!written)
            throw Exception(QStringLiteral("Stream write error"));
        const int renamed =
            replace ? ::renameat(dir.get(), file->name(), dir.get(), finalName.constData())
                    : renameNoReplace(dir.get(), file->name(), finalName.constData());
        if (renamed != 0) {
            const int error = errno;
            if (!replace && error == EEXIST)
                return false;
            cannotCreate(given, error);
        }
        file->close(); // the data is on disk already: closing has nothing left to report
        ProfileStage stage(&ConversionProfile::flush);
        if (::fsync(dir.get()) != 0) {
            // The name might not survive a power cut; a file that may vanish is not reported
            // saved.
            ::unlinkat(dir.get(), finalName.constData(), 0);
            throw Exception(QStringLiteral("Stream write error"));
        }
        return true;
    }

    const QString given;
    const bool replace; // or keep what has the name
    bool inPlace = false;
    QByteArray held; // for a device or a pipe
    Descriptor dir;
    QByteArray finalName;
    std::optional<Temporary> file;
    bool written = true; // every piece so far
};

WholeFileSaving::WholeFileSaving(const QString& path) : d_(std::make_unique<Private>(path, true)) {}

WholeFileSaving::~WholeFileSaving() = default;

void WholeFileSaving::put(QByteArrayView piece) {
    d_->put(piece);
}

void WholeFileSaving::finish() {
    d_->finish();
}

bool writeAll(int fd, QByteArrayView data) {
    const char* p = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

void saveWholeFile(const QString& path, QByteArrayView data) {
    WholeFileSaving saving(path);
    saving.put(data);
    saving.finish();
}

bool saveNewFile(const QString& path, QByteArrayView data) {
    WholeFileSaving::Private saving(path, false);
    saving.put(data);
    return saving.finish();
}

void removeTemporariesOnSignals() {
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

bool isTemporaryName(const QString& name) {
    return temporaryPattern().match(name).hasMatch();
}

void removeStrayTemporaries(const QString& folder) {
    const Descriptor dir(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return;
    // The folder holds every picture ever made: its names are read as they are, not listed,
    // looked at and sorted one by one, so that start-up does not grow with them.
    std::vector<QByteArray> names;
    if (DIR* entries = ::fdopendir(::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0))) {
        while (const dirent* e = ::readdir(entries))
            if (std::strncmp(e->d_name, TemporaryPrefix, sizeof TemporaryPrefix - 1) == 0 &&
                isTemporaryName(QFile::decodeName(e->d_name)))
                names.emplace_back(e->d_name);
        ::closedir(entries);
    }
    for (const QByteArray& entry : names) {
        const Descriptor file(
            ::openat(dir.get(), entry.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        // A writer that is still at work holds the lock.
        if (file.get() >= 0 && ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::flock(file.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dir.get(), entry.constData(), 0);
    }
}

namespace {

[[noreturn]] void cannotOpen(const QString& path, int error) {
    throw Exception(QStringLiteral("Cannot open file \"%1\". %2")
                        .arg(QDir::toNativeSeparators(path), codepage::errorText(error)));
}

} // namespace

QByteArray readWholeFile(const QString& path, qsizetype most) {
    const bool standardInput = path == QLatin1String("-");
    const int fd = standardInput
                       ? STDIN_FILENO
                       : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        cannotOpen(path, errno);
    const Descriptor owned(standardInput ? -1 : fd); // standard input stays open
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
        cannotOpen(path, EISDIR);
    QByteArray data;
    const qsizetype enough = most < 0 ? std::numeric_limits<qsizetype>::max() - 1 : most;
    if (S_ISREG(info.st_mode) && info.st_size > 0)
        data.reserve(qsizetype(std::min<qint64>(info.st_size, enough + 1)));
    char chunk[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n =
            ::read(fd, chunk, size_t(std::min<qsizetype>(sizeof chunk, enough + 1 - data.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        data.append(chunk, qsizetype(n));
        if (data.size() > enough)
            break; // a byte past most says enough
    }
    if (!ok)
        throw Exception(QStringLiteral("Stream read error"));
    return data;
}

QString timeStamp(const QDateTime& when) {
    return QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd HHmmss"));
}

QString saveNewPair(const QString& folder, const QDateTime& from, QByteArrayView picture,
                    QByteArrayView copy) {
    return saveNewPair(
        folder, from, [picture](const PutPiece& put) { put(picture); }, copy);
}

QString saveNewPair(const QString& folder, const QDateTime& from,
                    const std::function<void(const PutPiece& put)>& makePicture,
                    QByteArrayView copy) {
    std::optional<ProfileStage> writing(&ConversionProfile::write);
    const auto pathOf = [&](const QDateTime& when, const char* extension) {
        return folder + QLatin1Char('/') + timeStamp(when) + QLatin1String(extension);
    };
    const Descriptor dir(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        cannotCreate(pathOf(from, ".jpg"), errno);
    Temporary pictureFile(dir.get(), pathOf(from, ".jpg"));
    Temporary copyFile(dir.get(), pathOf(from, ".txt"));

    // The picture is written as it is made, each piece on its way to the disk at once, so that
    // its flush has the last piece left. Then both are flushed at once, the copy written on a
    // thread of its own: the disk takes both in about the time of one. The picture has its room
    // on a full disk before the copy asks for any.
    bool pictureWritten = true, copyWritten = false;
    {
        writing.reset();
        makePicture([&](QByteArrayView piece) {
            pictureWritten = pictureWritten && pictureFile.writePiece(piece);
        });
        writing.emplace(&ConversionProfile::write);
        std::future<bool> copyDone;
        try {
            copyDone = std::async(std::launch::async,
                                  [&] { return copyFile.write(copy) && copyFile.flush(); });
        } catch (const std::system_error&) {
        }
        ProfileStage stage(&ConversionProfile::flush);
        pictureWritten = pictureWritten && pictureFile.flush();
        copyWritten = copyDone.valid() ? copyDone.get() : copyFile.write(copy) && copyFile.flush();
    }
    if (!pictureWritten)
        throw Exception(QStringLiteral("Stream write error"));

    // When a pair of this second is there (two conversions in one second, a clock set back), the
    // next free second names this one.
    for (QDateTime when = from;; when = when.addSecs(1)) {
        const QString picturePath = pathOf(when, ".jpg"), copyPath = pathOf(when, ".txt");
        const QByteArray pictureName = QFile::encodeName(QFileInfo(picturePath).fileName());
        const QByteArray copyName = QFile::encodeName(QFileInfo(copyPath).fileName());
        if (::faccessat(dir.get(), copyName.constData(), F_OK, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (renameNoReplace(dir.get(), pictureFile.name(), pictureName.constData()) != 0) {
            const int error = errno;
            if (error == EEXIST)
                continue; // taken, perhaps in the meantime by another copy of the program
            cannotCreate(picturePath, error);
        }
        int copyError = copyWritten ? 0 : -1;
        if (copyWritten && renameNoReplace(dir.get(), copyFile.name(), copyName.constData()) != 0) {
            copyError = errno;
            if (copyError == EEXIST) {
                // Both files of a pair carry one stamp: the picture goes back for the next.
                if (::renameat(dir.get(), pictureName.constData(), dir.get(), pictureFile.name()) ==
                    0)
                    continue;
                copyError = errno;
            }
        }
        pictureFile.close();
        copyFile.close();
        ProfileStage stage(&ConversionProfile::flush);
        if (::fsync(dir.get()) != 0) {
            // The names might not survive a power cut; files that may vanish are not saved.
            ::unlinkat(dir.get(), pictureName.constData(), 0);
            if (copyError == 0)
                ::unlinkat(dir.get(), copyName.constData(), 0);
            copyFile.remove();
            throw Exception(QStringLiteral("Stream write error"));
        }
        // When the copy cannot be written the picture stays, as it was written.
        if (copyError != 0) {
            copyFile.remove();
            if (copyError < 0)
                throw Exception(QStringLiteral("Stream write error"));
            cannotCreate(copyPath, copyError);
        }
        return timeStamp(when);
    }
}
