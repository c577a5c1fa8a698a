#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

namespace kv::legacy {

class PxDocument;

// A table file of the legacy catalogue (one ".db" file per table, its memo
// blocks in the ".mb" file beside it) read through pxlib.

// The field types the files know (the codes of the file header).
enum class LegacyType {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FormattedMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoInc = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

// The type's name as the legacy engine shows it; empty for a code it does
// not know.
QString LegacyTypeName(int code);
bool IsKnownLegacyType(int code);
bool IsMemoType(int code);  // kept in the memo file past its leader

struct LegacyField {
    QByteArray name;  // as stored, in the table's code page
    int type = 0;     // LegacyType code, possibly one no engine knows
    int length = 0;   // bytes in the record
};

// One field of one record as stored.
struct LegacyValue {
    enum class Kind {
        Null,
        Integer,  // Short, Long, AutoInc, Logical (0/1), Date (day number), Time (milliseconds)
        Float,    // Number, Currency, Timestamp (milliseconds)
        Bytes,    // Alpha, memos, BCD (its text), Bytes
        Broken,   // a memo whose blocks cannot be read
    };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double number = 0;
    QByteArray bytes;
    QString why;  // for Broken: what pxlib said
};

// The file cannot be read at all (missing, not a table file, truncated,
// its memo file missing or damaged as a whole).
class LegacyFileError : public std::runtime_error {
public:
    explicit LegacyFileError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

class LegacyTableFile {
public:
    // Opens the table file and, when the table has memo fields and memos
    // are to be read, its memo file (memoPath; required then). Throws
    // LegacyFileError.
    LegacyTableFile(const QString& path, const QString& memoPath, bool readMemos = true);
    ~LegacyTableFile();
    LegacyTableFile(const LegacyTableFile&) = delete;
    LegacyTableFile& operator=(const LegacyTableFile&) = delete;

    const QString& path() const { return m_path; }
    const std::vector<LegacyField>& fields() const { return m_fields; }
    bool hasMemoFields() const;
    int recordCount() const;
    int codePage() const;  // 0 when the header names none
    // The last automatic number the table gave (its header's counter).
    qint64 lastAutoIncrement() const;
    bool passwordProtected() const;

    // Reads record i (0 to recordCount() - 1). Throws LegacyFileError
    // when it cannot be read (the file cut off, a damaged block list).
    void readRecord(int index);
    // One field of the record read last. A memo whose blocks cannot be
    // read is Broken; graphics and types no engine knows read as Null.
    LegacyValue value(int field);

private:
    QString pxMessage() const;

    QString m_path;
    std::unique_ptr<PxDocument> m_px;
    std::vector<LegacyField> m_fields;
    std::vector<int> m_offsets;
    QByteArray m_record;
    qint64 m_fileSize = 0;
    bool* m_memoReadPastEnd = nullptr;  // set by the memo file's stream
};

}  // namespace kv::legacy
