// The table and field name constants against the schema they name: each
// constant is spelt exactly as a table or field of the catalogue, and each
// table and field of the catalogue has its constant.
#include "data/CatalogueNames.h"
#include "data/CatalogueSchema.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace kv::data;

namespace {

#define KV_LIST_NAME(name) QString(tables::name),
const QStringList kTableConstants = {KV_CATALOGUE_TABLES(KV_LIST_NAME)};
#undef KV_LIST_NAME
#define KV_LIST_NAME(name) QString(fields::name),
const QStringList kFieldConstants = {KV_CATALOGUE_FIELDS(KV_LIST_NAME)};
#undef KV_LIST_NAME

QSet<QString> schemaTables()
{
    QSet<QString> names;
    for (const TableDef& t : catalogueSchema())
        names << t.name;
    return names;
}

// Stored fields and the fields shown from other tables, by their exact spelling.
QSet<QString> schemaFields()
{
    QSet<QString> names;
    for (const TableDef& t : catalogueSchema()) {
        for (const FieldDef& f : t.fields)
            names << f.name;
        for (const LookupDef& l : t.lookups)
            names << l.name;
    }
    return names;
}

TEST(CatalogueNamesTest, EveryTableConstantIsATableOfTheSchemaAndEveryTableHasOne)
{
    const QSet<QString> schema = schemaTables();
    for (const QString& name : kTableConstants)
        EXPECT_TRUE(schema.contains(name)) << name.toStdString();
    const QSet<QString> constants(kTableConstants.begin(), kTableConstants.end());
    for (const QString& name : schema)
        EXPECT_TRUE(constants.contains(name)) << name.toStdString();
}

TEST(CatalogueNamesTest, EveryFieldConstantIsAFieldOfTheSchemaAndEveryFieldHasOne)
{
    const QSet<QString> schema = schemaFields();
    for (const QString& name : kFieldConstants)
        EXPECT_TRUE(schema.contains(name)) << name.toStdString();
    const QSet<QString> constants(kFieldConstants.begin(), kFieldConstants.end());
    for (const QString& name : schema)
        EXPECT_TRUE(constants.contains(name)) << name.toStdString();
}

}  // namespace
