// Window positions kept between runs.
#include "TestApplication.h"

#include "common/ui/WindowPosition.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using kv::common::ResetAllPositions;
using kv::common::TSaveFormPosition;

namespace {

// Before each test the native user-scope settings path points at a new temporary directory, so
// stored positions start empty and are discarded afterwards.
class WindowPositionTest : public ::testing::Test {
protected:
    QTemporaryDir settingsDir;
    void SetUp() override
    {
        kv::test::testApplication<QApplication>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    }
    // This is the same organisation and application pair that the keeper's stored values are read
    // back from in these tests.
    static QSettings settings() { return QSettings(QStringLiteral("Marrowind"), QStringLiteral("Kestrelview")); }

    // A window at its design bounds with its keeper.
    std::unique_ptr<QWidget> window(const QString& name)
    {
        auto w = std::make_unique<QWidget>();
        // The design bounds are set before the keeper is attached, so the keeper can restore
        // stored values over them.
        w->setGeometry(100, 120, 300, 200);
        new TSaveFormPosition(w.get(), name);
        return w;
    }
};

}  // namespace

// With nothing stored, the design size stays. Destroying the window writes exactly four keys under
// Forms/<name>, and a new keeper with the same name puts that size and position back.
TEST_F(WindowPositionTest, FirstRunUsesTheDesignAndClosingWritesFourValues)
{
    auto w = window("Security");
    EXPECT_EQ(w->size(), QSize(300, 200));
    w->show();
    w->resize(420, 260);
    w->move(40, 50);
    // Destroying the window is what triggers the write.
    w.reset();
    QSettings s = settings();
    s.beginGroup("Forms/Security");
    EXPECT_EQ(s.childKeys().size(), 4);
    EXPECT_EQ(s.value("Width").toInt(), 420);
    EXPECT_EQ(s.value("Height").toInt(), 260);
    EXPECT_EQ(s.value("Left").toInt(), 40);
    EXPECT_EQ(s.value("Top").toInt(), 50);
    s.endGroup();

    auto again = window("Security");
    EXPECT_EQ(again->size(), QSize(420, 260));
    EXPECT_EQ(again->pos(), QPoint(40, 50));
}

// Only keys stored for this name are applied; the height and position keep their design values.
TEST_F(WindowPositionTest, AKeyHoldingOnlyWidthChangesOnlyTheWidth)
{
    {
        QSettings s = settings();
        s.setValue("Forms/Place/Width", 555);
        s.setValue("Forms/Other/Height", 10);  // another window's key is not read
    }
    auto w = window("Place");
    EXPECT_EQ(w->width(), 555);
    EXPECT_EQ(w->height(), 200);
    EXPECT_EQ(w->pos(), QPoint(100, 120));
}

// ResetAllPositions removes every stored group. RestoreDesignPosition puts back the bounds the
// window had when its keeper was made. A window still open writes its key again when destroyed,
// but only for its own name.
TEST_F(WindowPositionTest, RestoreDesignAndResetAll)
{
    {
        QSettings s = settings();
        s.setValue("Forms/User Settings/Width", 600);
        s.setValue("Forms/Main Form/Left", 5);
    }
    auto w = std::make_unique<QWidget>();
    w->setGeometry(100, 120, 300, 200);
    auto* keeper = new TSaveFormPosition(w.get(), "User Settings");
    EXPECT_EQ(w->width(), 600);
    ResetAllPositions();
    EXPECT_TRUE(settings().childGroups().isEmpty());
    keeper->RestoreDesignPosition();
    EXPECT_EQ(w->geometry().size(), QSize(300, 200));
    EXPECT_EQ(w->pos(), QPoint(100, 120));
    w.reset();  // an open window writes its key again when it goes
    EXPECT_EQ(settings().value("Forms/User Settings/Width").toInt(), 300);
    EXPECT_FALSE(settings().contains("Forms/Main Form/Left"));
}
