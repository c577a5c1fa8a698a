/*
 * Converts between the catalogue's field types and the SQL texts that carry them.
 * declaredSqliteType writes a column's declared SQLite type and fieldTypeFromDeclared reads it
 * back from the schema. fieldTypeFromLocalSql reads a column type written in the dialect's ALTER
 * TABLE, and fieldTypeName gives a type's display name. A type written by declaredSqliteType reads
 * back as the same type and, when it was positive, the same width; AutoInc is told from Integer
 * only by isPrimaryKey.
 */
#include "data/localsql/FieldType.h"

#include <QRegularExpression>

namespace kv::data {

QString declaredSqliteType(FieldType type, int width)
{
    switch (type) {
    case FieldType::AutoInc: return QStringLiteral("INTEGER");
    case FieldType::Number: return QStringLiteral("REAL");
    case FieldType::Integer: return QStringLiteral("INTEGER");
    case FieldType::Logical: return QStringLiteral("BOOLEAN");
    // A width of 0 or less is declared as 255, so it reads back as Alpha 255, not 0.
    case FieldType::Alpha: return QStringLiteral("VARCHAR(%1)").arg(width > 0 ? width : 255);
    case FieldType::Date: return QStringLiteral("DATE");
    case FieldType::Timestamp: return QStringLiteral("TIMESTAMP");
    case FieldType::Memo: return QStringLiteral("TEXT");
    }
    // Reached only by a value outside the enumerators; each of them returns in the switch.
    return QStringLiteral("TEXT");
}

FieldTypeInfo fieldTypeFromDeclared(const QString& declared, bool isPrimaryKey)
{
    // Anchored at both ends and case-insensitive, with spaces allowed around the number: 'varchar
    // ( 40 )' reads as Alpha 40.
    static const QRegularExpression varchar(QStringLiteral(R"(^\s*VARCHAR\s*\(\s*(\d+)\s*\)\s*$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString d = declared.trimmed().toUpper();
    // Exact names only: a declared 'INT' or 'INTEGER NOT NULL' falls through to Memo.
    if (d == u"INTEGER")
        return {isPrimaryKey ? FieldType::AutoInc : FieldType::Integer, 0};
    if (d == u"REAL")
        return {FieldType::Number, 0};
    if (d == u"BOOLEAN")
        return {FieldType::Logical, 0};
    if (d == u"DATE")
        return {FieldType::Date, 0};
    if (d == u"TIMESTAMP")
        return {FieldType::Timestamp, 0};
    if (auto m = varchar.match(d); m.hasMatch())
        return {FieldType::Alpha, m.captured(1).toInt()};
    return {FieldType::Memo, 0};
}

std::optional<FieldTypeInfo> fieldTypeFromLocalSql(const QString& localSqlType)
{
    // The input is upper-cased before matching: a name, then an optional size and an optional
    // second number, as in NUMERIC(10,2) or BLOB(1,1); the second number is matched and ignored.
    static const QRegularExpression sized(QStringLiteral(R"(^([A-Z]+)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?$)"));
    const auto m = sized.match(localSqlType.trimmed().toUpper());
    if (!m.hasMatch())
        return std::nullopt;
    const QString name = m.captured(1);
    // Without parentheses captured(2) is empty and size reads 0, so a bare CHAR is refused below.
    const int size = m.captured(2).toInt();
    if (name == u"CHAR" || name == u"VARCHAR" || name == u"ALPHA" || name == u"CHARACTER") {
        // Alpha holds 1 to 255 characters: CHAR(0) and CHAR(300) give nullopt.
        if (size <= 0 || size > 255)
            return std::nullopt;
        return FieldTypeInfo{FieldType::Alpha, size};
    }
    if (name == u"BOOLEAN" || name == u"LOGICAL")
        return FieldTypeInfo{FieldType::Logical, 0};
    // Sizes are dropped: SMALLINT(5) is a plain Integer.
    if (name == u"INTEGER" || name == u"INT" || name == u"SMALLINT" || name == u"LONGINT" || name == u"SHORT")
        return FieldTypeInfo{FieldType::Integer, 0};
    // NUMERIC(10,2) is a plain Number; precision and scale are not kept.
    if (name == u"NUMERIC" || name == u"NUMBER" || name == u"FLOAT" || name == u"DECIMAL" || name == u"MONEY"
        || name == u"DOUBLE" || name == u"REAL")
        return FieldTypeInfo{FieldType::Number, 0};
    if (name == u"DATE")
        return FieldTypeInfo{FieldType::Date, 0};
    if (name == u"TIMESTAMP")
        return FieldTypeInfo{FieldType::Timestamp, 0};
    // TIME has no type of its own; it becomes 8 characters, room for 'HH:MM:SS'.
    if (name == u"TIME")
        return FieldTypeInfo{FieldType::Alpha, 8};
    // BLOB(1,1) ends here as Memo, declared TEXT.
    if (name == u"MEMO" || name == u"BLOB" || name == u"TEXT")
        return FieldTypeInfo{FieldType::Memo, 0};
    return std::nullopt;
}

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::AutoInc: return QStringLiteral("AutoInc");
    case FieldType::Number: return QStringLiteral("Number");
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::Logical: return QStringLiteral("Logical");
    case FieldType::Alpha: return QStringLiteral("Alpha");
    case FieldType::Date: return QStringLiteral("Date");
    case FieldType::Timestamp: return QStringLiteral("Timestamp");
    case FieldType::Memo: return QStringLiteral("Memo");
    }
    return {};
}

}  // namespace kv::data
