// A wait for another program's lock: after about half a second the
// "Please Wait" window says why, its Cancel gives up with nothing half
// done, and nothing else runs on the waiting connection meanwhile.
#include "support/ReadyProgram.h"
#include "support/TempCatalogue.h"
#include "support/TestApplication.h"

#include "common/ui/LockWaitWindow.h"
#include "data/SessionRegistry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gmock/gmock.h>

using namespace kv;
using ::testing::HasSubstr;

namespace {

common::TLockWaitForm* shownWaitWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<common::TLockWaitForm*>(w); form && form->isVisible())
            return form;
    return nullptr;
}

qint64 places(data::Database& db)
{
    data::Statement count(db, QStringLiteral("SELECT count(*) FROM Place"));
    count.step();
    return count.column(0).toLongLong();
}

}  // namespace

TEST(LockWait, CancelInTheWaitWindowGivesUpCleanlyAndNothingElseRunsMeanwhile)
{
    kv::test::testApplication<QApplication>();
    kv::test::OpenDataModule m;
    data::SessionRegistry own(m.catalogue.path(), QStringLiteral("me"));
    own.attach(m.db());
    common::LockWaitWindow window;
    const data::LockWaitDisplayScope scope(window);
    // Another workstation in the middle of a change, also listed as a program using the catalogue.
    kv::test::ReadyProgram listed(QStringLiteral(KV_HOLD_SESSION), {m.catalogue.path(), QStringLiteral("ann")});
    kv::test::ReadyProgram holder(QStringLiteral(KV_CATALOGUE_USER), {"lock", m.catalogue.path()});
    ASSERT_TRUE(holder.ready()) << holder.firstLine().toStdString();

    QString title, reason, reentry;
    bool applicationModal = false;
    qint64 shownAfterMs = -1;
    QElapsedTimer clock;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        common::TLockWaitForm* form = shownWaitWindow();
        if (!form || shownAfterMs >= 0)
            return;
        shownAfterMs = clock.elapsed();
        title = form->windowTitle();
        reason = form->ReasonLabel->text();
        applicationModal = form->windowModality() == Qt::ApplicationModal;
        // Another handler wants the busy connection: it is turned away.
        try {
            places(m.db());
        } catch (const data::EngineError& e) {
            reentry = e.message();
        }
        form->CancelButton->click();
    });
    watcher.start();
    clock.start();
    ASSERT_TRUE(m.dm.PlaceTable.insert());
    m.dm.PlaceTable.setFieldValue(QStringLiteral("PlaceDescription"), QStringLiteral("Harbour"));
    QString failure;
    try {
        m.dm.PlaceTable.post();
    } catch (const data::EngineError& e) {
        failure = e.message();
    }
    watcher.stop();

    EXPECT_THAT(failure.toStdString(), HasSubstr("Stopped waiting for another program"));
    EXPECT_GE(shownAfterMs, 450) << "a short wait is not shown";
    EXPECT_EQ(title, "Please Wait");
    EXPECT_TRUE(applicationModal);
    EXPECT_THAT(reason.toStdString(), HasSubstr("Another program is changing the catalogue"));
    EXPECT_THAT(reason.toStdString(), HasSubstr("ann on "));
    EXPECT_THAT(reentry.toStdString(), HasSubstr("The catalogue is busy"));
    EXPECT_EQ(shownWaitWindow(), nullptr) << "the window closes with the wait";
    EXPECT_EQ(m.db().transactionDepth(), 0);
    m.dm.PlaceTable.cancel();

    // Once the other program's change is over, the same change goes through.
    holder.kill();
    ASSERT_TRUE(m.dm.PlaceTable.insert());
    m.dm.PlaceTable.setFieldValue(QStringLiteral("PlaceDescription"), QStringLiteral("Harbour"));
    EXPECT_TRUE(m.dm.PlaceTable.post());
    EXPECT_EQ(places(m.db()), 1);
}
