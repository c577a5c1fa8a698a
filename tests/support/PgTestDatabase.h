#pragma once

#include "data/PgConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

namespace kv::test {

// The test run's throwaway PostgreSQL cluster (tests/support/pg_cluster,
// started by CTest's fixture): where its socket and port are.
struct PgCluster {
    QString socketDir;
    QString port;

    // From the state file (KV_TEST_PG_STATE, else the build's own); nullopt
    // while no cluster runs (a test program started outside CTest).
    static std::optional<PgCluster> find()
    {
#ifdef KV_TEST_PG_STATE_FILE
        QFile f(qEnvironmentVariable("KV_TEST_PG_STATE", QStringLiteral(KV_TEST_PG_STATE_FILE)));
#else
        QFile f(qEnvironmentVariable("KV_TEST_PG_STATE"));
#endif
        if (f.fileName().isEmpty() || !f.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QString state = QString::fromUtf8(f.readAll());
        const auto host = QRegularExpression(QStringLiteral("host=(\\S+)")).match(state);
        const auto port = QRegularExpression(QStringLiteral("port=(\\d+)")).match(state);
        if (!host.hasMatch() || !port.hasMatch())
            return std::nullopt;
        return PgCluster{host.captured(1), port.captured(1)};
    }

    QString uri(const QString& database, const QString& user = QStringLiteral("postgres")) const
    {
        return QStringLiteral("postgresql://%1@/%2?host=%3&port=%4").arg(user, database, socketDir, port);
    }
};

// A database of its own on the cluster, made from the cluster's template
// (UTF-8, C.UTF-8) and dropped with the object.
class PgTestDatabase {
public:
    explicit PgTestDatabase(const PgCluster& cluster)
        : m_cluster(cluster)
    {
        static std::atomic<int> counter{0};
        m_name = QStringLiteral("kv_t%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        admin().exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE kv_template").arg(m_name));
    }
    ~PgTestDatabase()
    {
        try {
            admin().exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "cannot drop the test database: " << e.what();
        }
    }
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    const QString& name() const { return m_name; }
    QString uri() const { return m_cluster.uri(m_name); }
    // A connection of the test's own to the database.
    std::unique_ptr<data::PgConnection> connect() const
    {
        return data::PgConnection::connect(uri(), QStringLiteral("test"));
    }

private:
    data::PgConnection& admin()
    {
        if (!m_admin)
            m_admin = data::PgConnection::connect(m_cluster.uri(QStringLiteral("postgres")),
                                                  QStringLiteral("test admin"));
        return *m_admin;
    }
    PgCluster m_cluster;
    QString m_name;
    std::unique_ptr<data::PgConnection> m_admin;
};

// The server knows the catalogue's Supervisor without a password, as peer
// or GSS authentication would (the cluster trusts members of kv_trusted):
// a lone Supervisor without a password then logs on by himself there.
inline void trustSupervisor(const QString& uri)
{
    auto c = data::PgConnection::connect(uri, QStringLiteral("test"));
    c->exec(
        QStringLiteral("DO $$ BEGIN EXECUTE format('GRANT kv_trusted TO %I', "
                       "'kv_' || lower(current_database()) || '_supervisor'); END $$"));
}

}  // namespace kv::test

// Skips a test run outside CTest, which has no cluster; under CTest the
// cluster fixture is always there (its failure fails every such test).
#define KV_PG_CLUSTER_OR_SKIP(var)                                                                 \
    const auto var##Found = kv::test::PgCluster::find();                                           \
    if (!var##Found)                                                                               \
        GTEST_SKIP() << "no PostgreSQL test cluster (run through ctest, or set KV_TEST_PG_STATE)"; \
    const kv::test::PgCluster& var = *var##Found
