#pragma once

#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "support/PgTestDatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace kv::test {

// Where a test's catalogue lives: a catalogue file, or a database on the
// test run's PostgreSQL cluster.
enum class Backend { File, Server };

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::File ? "File" : "Server";
}

// A new catalogue in a temporary directory (or a database of its own on the
// cluster), removed with the fixture. On a server without a cluster (a test
// program run outside CTest) there is none: available() is false.
class TempCatalogue {
public:
    explicit TempCatalogue(Backend backend = Backend::File)
        : m_backend(backend)
    {
        if (backend == Backend::Server) {
            const auto cluster = PgCluster::find();
            if (!cluster)
                return;
            m_server = std::make_unique<PgTestDatabase>(*cluster);
            data::Database::create(m_server->uri());
            trustSupervisor(m_server->uri());
            return;
        }
        EXPECT_TRUE(m_dir.isValid());
        data::Database::create(m_dir.path());
    }
    bool available() const { return m_backend == Backend::File || m_server; }
    bool onServer() const { return m_server != nullptr; }
    QString path() const { return m_server ? m_server->uri() : m_dir.path(); }
    std::unique_ptr<data::Database> open(bool readOnly = false) const { return data::Database::open(path(), readOnly); }

private:
    Backend m_backend;
    QTemporaryDir m_dir;
    std::unique_ptr<PgTestDatabase> m_server;
};

// A data module on a new catalogue with every table open.
struct OpenDataModule {
    TempCatalogue catalogue;
    data::TProgramDataForm dm;
    explicit OpenDataModule(Backend backend = Backend::File)
        : catalogue(backend)
    {
        if (!catalogue.available())
            return;  // no cluster: the test skips
        dm.setDatabase(catalogue.open());
        dm.openTables(false);
    }
    // False when the test must skip: its server catalogue has no cluster.
    bool available() const { return dm.KestrelviewDatabase() != nullptr; }
    data::Database& db() { return *dm.KestrelviewDatabase(); }
};

// Posts a new row with the values and returns its key (the first field).
inline qint64 addRow(data::Table& t, std::initializer_list<std::pair<const char*, QVariant>> values)
{
    EXPECT_TRUE(t.insert());
    for (const auto& [field, value] : values)
        t.setFieldValue(QString::fromLatin1(field), value);
    EXPECT_TRUE(t.post());
    return data::readInteger(t, t.fieldNames().first());
}

// Whether this connection could move the whole write-ahead log into the
// catalogue file and empty it: not while another connection still has a
// read open (which would also keep it from seeing later changes).
inline bool logEmptied(data::Database& db)
{
    data::Statement st(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return st.step() && st.column(0).toInt() == 0;
}

}  // namespace kv::test
