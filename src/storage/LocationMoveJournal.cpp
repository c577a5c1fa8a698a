/*
 * Keeps beside the catalogue the record of one storage location's file move, and the lock that
 * says a running program owns that move. A record is text: a heading, the location, the direction,
 * the percent-encoded from and to, one line per file, then "end". The parser accepts a text only
 * with both heading and end, so a half-written record reads as none. hold takes a lock on the
 * location's byte of a shared lock file and keeps it until the returned journal is destroyed;
 * recorded, record and clear then read, write and remove that location's record file.
 */
#include "storage/LocationMoveJournal.h"

#include "common/FileOperations.h"
#include "common/SafeFile.h"
#include "data/PgConnection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kv::storage {

namespace {

constexpr char kHeading[] = "Kestrelview location move";
constexpr char kEnd[] = "end";
constexpr char kSuffix[] = ".journal";

// Percent-encoding escapes newlines and '=', so a file name holding them cannot break the
// one-key-per-line format or the split at the first '='.
QByteArray encoded(const QString& text) { return text.toUtf8().toPercentEncoding(); }
QString decoded(const QByteArray& text) { return QString::fromUtf8(QByteArray::fromPercentEncoding(text)); }

void syncFolder(const QString& folder)
{
    // An fsync of the directory itself is what makes a removal from it reach the disk; if the
    // directory cannot be opened, the sync is passed by.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

QByteArray LocationMoveRecordText(const LocationMoveRecord& r)
{
    QByteArray text = QByteArray(kHeading) + "\nlocation=" + QByteArray::number(r.location)
                      + "\ndirection=" + (r.direction == LocationMoveRecord::Direction::Forward ? "forward" : "back")
                      + "\nfrom=" + encoded(r.from) + "\nto=" + encoded(r.to) + "\n";
    for (const QString& file : r.files)
        text += "file=" + encoded(file) + "\n";
    return text + kEnd + "\n";
}

std::optional<LocationMoveRecord> ParseLocationMoveRecord(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    // A text ending in a newline splits into a last empty piece; dropping it leaves "end" as the
    // last line to check.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // A record is whole only with its heading and its last line.
    if (lines.size() < 6 || lines.first() != kHeading || lines.last() != kEnd)
        return std::nullopt;
    LocationMoveRecord r;
    bool location = false, direction = false, from = false, to = false;
    // The lines between heading and end; a repeated key overwrites the earlier value.
    for (const QByteArray& line : lines.mid(1, lines.size() - 2)) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            return std::nullopt;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (key == "location") {
            // The location counts as present only when its value converts to a number, so
            // "location=x" rejects the record.
            r.location = value.toLongLong(&location);
        } else if (key == "direction" && (value == "forward" || value == "back")) {
            r.direction = value == "forward" ? LocationMoveRecord::Direction::Forward
                                             : LocationMoveRecord::Direction::Back;
            direction = true;
        } else if (key == "from") {
            r.from = decoded(value);
            from = true;
        } else if (key == "to") {
            r.to = decoded(value);
            to = true;
        } else if (key == "file") {
            r.files << decoded(value);
        } else {
            return std::nullopt;
        }
    }
    // The smallest whole record is six lines: heading, location, direction, from, to and end, with
    // no files.
    if (!location || !direction || !from || !to || r.from.isEmpty() || r.to.isEmpty())
        return std::nullopt;
    return r;
}

LocationMoveJournal::LocationMoveJournal(int fd, QString folder, qint64 location)
    : m_fd(fd)
    , m_folder(std::move(folder))
    , m_location(location)
{
}

LocationMoveJournal::~LocationMoveJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

// The journals' folder: in the catalogue directory; for a catalogue on a
// server, which has no directory, in this user's data folder under a name
// drawn from the server's location.
QString journalFolder(const QString& catalogueDirectory)
{
    if (!data::isServerLocation(catalogueDirectory))
        return QDir(catalogueDirectory).filePath(QString::fromLatin1(kLocationMovesFolder));
    // Distinct servers get distinct folders: the first 16 hex digits of a SHA-1 of the shown
    // server location name the subfolder.
    const QByteArray key = QCryptographicHash::hash(data::shownServerLocation(catalogueDirectory).toUtf8(),
                                                    QCryptographicHash::Sha1)
                               .toHex()
                               .left(16);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("%1/%2").arg(QString::fromLatin1(kLocationMovesFolder), QString::fromLatin1(key)));
}

}  // namespace

std::unique_ptr<LocationMoveJournal> LocationMoveJournal::hold(const QString& catalogueDirectory, qint64 location,
                                                               Status& status, QString* why)
{
    // Every early return leaves Unavailable unless it sets another status.
    status = Status::Unavailable;
    const QString folder = journalFolder(catalogueDirectory);
    auto unavailable = [&](int error) -> std::unique_ptr<LocationMoveJournal> {
        if (why)
            *why = folder + QStringLiteral(": ") + common::SystemMessage(error);
        return nullptr;
    };
    if (catalogueDirectory.isEmpty() || location < 0)
        return unavailable(ENOENT);
    if (!QDir().mkpath(folder))
        return unavailable(errno ? errno : EACCES);
    // Every workstation sharing the catalogue takes its locks here.
    const int fd = ::open(QFile::encodeName(QDir(folder).filePath(QStringLiteral("lock"))).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return unavailable(errno);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // The byte offset is the location id: location 42 locks byte 42, so one file serves every
    // location.
    lock.l_start = static_cast<off_t>(location);
    lock.l_len = 1;
    // F_OFD_SETLK does not wait; the lock belongs to this open file description, so a second hold
    // on the same location, even in this process, conflicts.
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        ::close(fd);
        // EAGAIN or EACCES means another holder has the byte.
        if (error == EAGAIN || error == EACCES) {
            status = Status::Busy;
            return nullptr;
        }
        return unavailable(error);
    }
    status = Status::Held;
    return std::unique_ptr<LocationMoveJournal>(new LocationMoveJournal(fd, folder, location));
}

QString LocationMoveJournal::path() const
{
    // Location 42 gives "<folder>/42.journal".
    return QDir(m_folder).filePath(QString::number(m_location) + QString::fromLatin1(kSuffix));
}

std::optional<LocationMoveRecord> LocationMoveJournal::recorded() const
{
    QByteArray text;
    // A file that cannot be read within 2^28 bytes reads as no record.
    if (!common::ReadWholeFile(path(), text, qint64(1) << 28))
        return std::nullopt;
    std::optional<LocationMoveRecord> r = ParseLocationMoveRecord(text);
    // A record naming another location than the file's own is ignored.
    if (r && r->location != m_location)
        return std::nullopt;
    return r;
}

void LocationMoveJournal::record(const LocationMoveRecord& record)
{
    common::WriteFileSafely(path(), LocationMoveRecordText(record));
}

void LocationMoveJournal::clear()
{
    QFile::remove(path());
    syncFolder(m_folder);
}

std::vector<qint64> LocationMoveJournal::recordedLocations(const QString& catalogueDirectory)
{
    std::vector<qint64> out;
    const QDir folder(journalFolder(catalogueDirectory));
    for (const QString& name :
         folder.entryList({QStringLiteral("*") + QString::fromLatin1(kSuffix)}, QDir::Files, QDir::Name)) {
        bool ok = false;
        // sizeof kSuffix counts the terminating NUL, so 8 characters are cut: "42.journal" gives
        // 42; names that are not whole numbers, or are negative, are left out.
        const qint64 id = name.chopped(static_cast<qsizetype>(sizeof kSuffix - 1)).toLongLong(&ok);
        if (ok && id >= 0)
            out.push_back(id);
    }
    return out;
}

}  // namespace kv::storage
