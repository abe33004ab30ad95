#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

// A final name only ever holds a whole file that is on disk: each file is written under a
// temporary name of this program's own in the same folder, flushed, renamed into place, and the
// folder flushed before the call returns. A failure throws Exception: "Cannot create file
// "<path>". <system error>" when the file cannot be created or put in place, "Stream write error"
// when fewer bytes than data could be stored or flushed. After a failure no temporary is left and
// nothing new is at path.

// Creates path, or replaces what is there, once data is complete.
void saveWholeFile(const QString& path, QByteArrayView data);
// Creates path only when nothing of that name exists; false, and nothing written, when something
// does.
bool saveNewFile(const QString& path, QByteArrayView data);

// A file saved as saveWholeFile saves it, its bytes handed over a piece at a time as they are
// made: each piece is written and on its way to the disk at once, so that the flush in finish()
// has the last piece left. A device or a pipe is written in finish(), whole. Fails as
// saveWholeFile fails: from the constructor when the file cannot be created, from finish() when a
// piece could not be stored. Gone before finish() has returned, it leaves nothing.
class WholeFileSaving {
public:
    explicit WholeFileSaving(const QString& path);
    ~WholeFileSaving();
    WholeFileSaving(const WholeFileSaving&) = delete;
    WholeFileSaving& operator=(const WholeFileSaving&) = delete;

    // The next piece, from one thread at a time; a failure waits for finish().
    void put(QByteArrayView piece);
    // The file flushed, put in place and its folder flushed; on any thread.
    void finish();

private:
    struct Private;
    friend bool saveNewFile(const QString& path, QByteArrayView data);
    std::unique_ptr<Private> d_;
};

// Writes the whole of data to the descriptor, through short writes and interruptions.
bool writeAll(int fd, QByteArrayView data);

// From now on an interrupt, a hang-up or a termination first removes the temporaries being written,
// then ends the process as the signal would: nothing half written is left for a person to find.
void removeTemporariesOnSignals();

// Whether name is one of the temporaries' names.
bool isTemporaryName(const QString& name);
// Removes from folder the temporaries of writers that stopped before the end (a kill, a crash);
// one still being written is kept, and so is every other file.
void removeStrayTemporaries(const QString& folder);

// The whole content of the file at path, or of standard input for "-". An Exception says why
// not: "Cannot open file "<path>". <system error>" (a folder too), "Stream read error". With most
// given, reading stops past that many bytes: a result longer than most says the file is.
QByteArray readWholeFile(const QString& path, qsizetype most = -1);

// A conversion's time stamp: "yyyy-mm-dd hhnnss", the same in every locale.
QString timeStamp(const QDateTime& when);
// Saves picture as STAMP.jpg and copy as STAMP.txt in folder, under the stamp of the first second
// from `from` on for which neither name exists; returns the stamp. Nothing is ever replaced. A
// failure throws as saveNewFile does; when the copy fails the picture stays, as it was written.
// Both files are written and flushed at once, then named, and the folder is flushed once.
QString saveNewPair(const QString& folder, const QDateTime& from, QByteArrayView picture,
                    QByteArrayView copy);
// The same, the picture's bytes made by makePicture, which hands them to put a piece at a time,
// in order, from any one thread at a time: each piece is written and on its way to the disk while
// the rest is made. What makePicture throws comes through, with no temporary left.
using PutPiece = std::function<void(QByteArrayView piece)>;
QString saveNewPair(const QString& folder, const QDateTime& from,
                    const std::function<void(const PutPiece& put)>& makePicture,
                    QByteArrayView copy);
