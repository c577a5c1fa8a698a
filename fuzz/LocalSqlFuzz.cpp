// The Local SQL adapter on any statement: it either refuses the statement
// with a LocalSqlError quoting it, or gives SQLite statements that are
// whole (no quote or comment left open that would swallow what follows),
// one statement each, and read-only when they are to return rows. Run with
// fuzz_local_sql.dict so that most inputs are statements of the dialect over the
// catalogue's names.
#include "FuzzCheck.h"

#include "data/localsql/FieldType.h"
#include "data/localsql/LocalSqlAdapter.h"

#include <sqlite3.h>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

using kv::data::FieldType;

struct FuzzColumn {
    const char* name;
    FieldType type;
};

struct FuzzTable {
    const char* name;
    std::vector<FuzzColumn> columns;
};

// A small catalogue with a column of every type.
const std::vector<FuzzTable>& tables()
{
    static const std::vector<FuzzTable> list = {
        {.name = "PictureInfo",
         .columns = {{"PictureID", FieldType::Number},
                     {"DateTaken", FieldType::Date},
                     {"PictureDescription", FieldType::Alpha},
                     {"RatingID", FieldType::Number},
                     {"FileName", FieldType::Alpha},
                     {"PictureModifiedDate", FieldType::Timestamp}}},
        {.name = "Person",
         .columns = {{"PersonID", FieldType::Number},
                     {"PersonDescription", FieldType::Alpha},
                     {"Birthdate", FieldType::Date},
                     {"PersonPicture", FieldType::Memo}}},
        {.name = "Place", .columns = {{"PlaceID", FieldType::AutoInc}, {"PlaceDescription", FieldType::Alpha}}},
        {.name = "MediaType", .columns = {{"MediaTypeID", FieldType::Number}, {"ShowFileName", FieldType::Logical}}},
        {.name = "Update", .columns = {{"ProductID", FieldType::Alpha}, {"Sequance", FieldType::Integer}}},
        {.name = "User", .columns = {{"UserID", FieldType::Number}, {"LoginName", FieldType::Alpha}}},
    };
    return list;
}

class FuzzSchema : public kv::data::SqlSchemaInfo {
public:
    std::optional<QString> tableForFileName(const QString& fileName) const override
    {
        QString name = fileName;
        if (name.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive))
            name.chop(3);
        for (const FuzzTable& table : tables())
            if (name.compare(QLatin1String(table.name), Qt::CaseInsensitive) == 0)
                return QString::fromLatin1(table.name);
        return std::nullopt;
    }

    std::optional<FieldType> columnType(const QString& column) const override
    {
        for (const FuzzTable& table : tables())
            for (const FuzzColumn& c : table.columns)
                if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
                    return c.type;
        return std::nullopt;
    }
};

// The catalogue's tables in memory, for SQLite to compile the translations.
sqlite3* catalogue()
{
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        FUZZ_CHECK(sqlite3_open(":memory:", &opened) == SQLITE_OK);
        for (const FuzzTable& table : tables()) {
            QString create = QStringLiteral("CREATE TABLE ") + kv::data::sqliteIdentifier(QLatin1String(table.name));
            QStringList columns;
            for (const FuzzColumn& c : table.columns)
                columns << kv::data::sqliteIdentifier(QLatin1String(c.name)) + QLatin1Char(' ')
                               + kv::data::declaredSqliteType(c.type, c.type == FieldType::Alpha ? 40 : 0);
            create += QLatin1Char('(') + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
            FUZZ_CHECK(sqlite3_exec(opened, create.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK);
        }
        return opened;
    }();
    return db;
}

void checkTranslation(const kv::data::TranslatedSql& sql)
{
    FUZZ_CHECK(!sql.statements.isEmpty());
    for (const QString& statement : sql.statements) {
        FUZZ_CHECK(!statement.trimmed().isEmpty());
        const QByteArray utf8 = statement.toUtf8();
        // A terminator on a line of its own ends the statement: nothing in
        // it is left open (a quote, a "--" comment made by joined tokens).
        FUZZ_CHECK(sqlite3_complete((utf8 + "\n;").constData()) == 1);
        sqlite3_stmt* compiled = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(catalogue(), utf8.constData(), int(utf8.size()), &compiled, &tail) != SQLITE_OK) {
            // An unknown name or a grammar SQLite refuses: an error when run.
            sqlite3_finalize(compiled);
            continue;
        }
        // One statement each, never a second one behind it.
        if (tail)
            for (const char* rest = tail; *rest; ++rest)
                FUZZ_CHECK(*rest == ' ' || *rest == '\n' || *rest == '\t' || *rest == '\r' || *rest == ';');
        if (sql.returnsRows && compiled)
            FUZZ_CHECK(sqlite3_stmt_readonly(compiled) != 0);
        sqlite3_finalize(compiled);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString statement = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    static const FuzzSchema schema;
    kv::data::TranslatedSql sql;
    try {
        sql = kv::data::translateLocalSql(statement, schema);
    } catch (const kv::data::LocalSqlError& refused) {
        // The message says why and quotes the statement.
        const QString message = QString::fromStdString(refused.what());
        FUZZ_CHECK(message.startsWith(QStringLiteral("Cannot read SQL statement: "))
                   || message.startsWith(QStringLiteral("Type mismatch in expression: ")));
        // A NUL character, which would end what()'s text, is shown by its code.
        const QString quoted = QString(statement).replace(QChar(0), QStringLiteral("U+0000"));
        FUZZ_CHECK(message.endsWith(QStringLiteral(" in: ") + quoted));
        return 0;
    }
    checkTranslation(sql);
    return 0;
}
