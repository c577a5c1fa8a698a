#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace kv::storage {

// What a Move of a storage location's files is doing, recorded beside the
// catalogue from before the first file moves until the move is complete or
// undone, so that a move stopped part way (the program killed, the machine
// down) is finished or undone by the next program.
struct LocationMoveRecord {
    enum class Direction {
        Forward,  // the files go from `from` to `to`, then Directory becomes `to`
        Back,     // the move is undone: the files go back to `from`
    };
    qint64 location = -1;
    QString from;  // the old directory, with its separator
    QString to;    // the new directory, with its separator
    Direction direction = Direction::Forward;
    QStringList files;  // the names of the files to move, each once
    friend bool operator==(const LocationMoveRecord&, const LocationMoveRecord&) = default;
};

// The record as text and back; nothing for a text that is not a whole one.
QByteArray LocationMoveRecordText(const LocationMoveRecord& record);
std::optional<LocationMoveRecord> ParseLocationMoveRecord(const QByteArray& text);

// The folder of the records: "LocationMoves" in the catalogue directory.
inline constexpr const char* kLocationMovesFolder = "LocationMoves";

// This program's hold on the moves of one storage location: an exclusive
// lock on the location's byte of "LocationMoves/lock", which vanishes with
// the program. A record whose location nobody holds was left by a program
// that stopped and may be taken over.
class LocationMoveJournal {
public:
    enum class Status {
        Held,         // this program holds the location
        Busy,         // another running program is moving its files
        Unavailable,  // the catalogue directory cannot keep records (why says why)
    };

    static std::unique_ptr<LocationMoveJournal> hold(const QString& catalogueDirectory, qint64 location, Status& status,
                                                     QString* why = nullptr);
    ~LocationMoveJournal();
    LocationMoveJournal(const LocationMoveJournal&) = delete;
    LocationMoveJournal& operator=(const LocationMoveJournal&) = delete;

    qint64 location() const { return m_location; }

    // The record of the location, when there is a whole one.
    std::optional<LocationMoveRecord> recorded() const;
    // Writes the record through the one file writer, flushed to the disk
    // before it returns. Throws FileWriteError.
    void record(const LocationMoveRecord& record);
    // The move is over: the record goes (and its removal reaches the disk).
    void clear();

    // The locations that have a record, whoever holds them.
    static std::vector<qint64> recordedLocations(const QString& catalogueDirectory);

private:
    LocationMoveJournal(int fd, QString folder, qint64 location);
    QString path() const;

    int m_fd;
    QString m_folder;
    qint64 m_location;
};

}  // namespace kv::storage
