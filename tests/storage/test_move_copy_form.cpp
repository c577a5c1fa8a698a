// The found-picture actions window, off screen with scripted messages.
#include "support/WindowTest.h"

#include "common/ui/DataControls.h"
#include "storage/ui/MoveCopyForm.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace kv::storage;

namespace {

// Tests the dialog that moves, copies, adds to an album or deletes the found pictures. It runs off
// screen with the data module `dm` and the scripted `messages` that `WindowTest` provides. Each
// test builds a `TMoveCopyForm` on `dm` and picks a mode with `setMode`. It then calls
// `ActionClick` or `readMoveTarget` and checks the widgets and the recorded message texts. The
// temporary directory supplies real paths for the move-target and remembered-copy-directory cases.
class MoveCopyFormTest : public kv::test::WindowTest {
protected:
    // Gives an existing directory for the cases; it is removed when the fixture is destroyed.
    QTemporaryDir dir;
};

}  // namespace

TEST_F(MoveCopyFormTest, AnEmptyTargetIsRefusedAndTheWindowStaysOpen)
{
    // Each row ties a mode to its window title, its button caption and the one error text expected
    // when the target is left empty.
    const struct {
        int mode;
        const char* title;
        const char* action;
        const char* error;
    } cases[] = {
        {TMoveCopyForm::Move, "Move", "Move",
         "Error: Please Make Sure at least The Move To Location or the Move To Logical Is Filled Out!"},
        {TMoveCopyForm::Copy, "Copy", "Copy", "Error: Please Make Sure the Copy To Location Is Filled Out"},
        {TMoveCopyForm::AddAlbum, "Add Album", "Add", "Error: Please Select An Album To Add To The Selected Pictures!"},
    };
    // One found id, so the refusal comes from the empty target and not from an empty result, which
    // completes instead (see the next test).
    dm.SearchResult.append(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The message log keeps growing across iterations, so clearing it limits each case to
        // exactly its own text.
        messages.clear();
        TMoveCopyForm form(dm);
        form.setMode(c.mode);
        // The box may start with the remembered copy directory, so it is emptied to force the
        // empty-target path.
        form.directoryBox()->clear();
        // A count of zero afterwards shows the dialog neither accepted nor rejected after the
        // refusal.
        QSignalSpy finished(&form, &QDialog::finished);
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(form.actionButton()->text(), QString::fromLatin1(c.action));
        form.ActionClick();
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.error)});
        EXPECT_EQ(finished.count(), 0);
    }
}

TEST_F(MoveCopyFormTest, TheCountHasThousandsSeparatorsAndAnEmptyResultCompletes)
{
    // The C locale fixes the group separator to a comma, so 1234 pictures read "1,234" on any
    // machine; the system locale is put back at the end.
    QLocale::setDefault(QLocale::c());
    for (int i = 1; i <= 1234; ++i)
        dm.SearchResult.append(i);
    {
        // Kept in its own scope so this form is gone before the second one is built.
        TMoveCopyForm form(dm);
        form.setMode(TMoveCopyForm::Delete);
        EXPECT_EQ(form.countLabel()->text(), "1,234");
    }
    // With no found ids, Delete completes at once with the completion message and accepts the
    // dialog.
    dm.SearchResult.clear();
    TMoveCopyForm form(dm);
    form.setMode(TMoveCopyForm::Delete);
    form.ActionClick();
    EXPECT_EQ(messages.texts(), QStringList{"Operation Compleated"});
    EXPECT_EQ(form.result(), QDialog::Accepted);
    QLocale::setDefault(QLocale::system());
}

TEST_F(MoveCopyFormTest, MoveFilesToFollowsTheChosenLocation)
{
    dm.StorageLocationTable.detachMaster();
    // One media type row with `ShowFileName` on, shared by the location row each case adds.
    const qint64 folder = kv::test::addRow(dm.MediaTypeTable,
                                           {{"MediaTypeDescription", "Folder"}, {"ShowFileName", true}});
    // The tickbox follows the directory: it is ticked and enabled only when the directory exists,
    // while its label always shows the directory as stored.
    const struct {
        const char* name;
        QString directory;
        bool ticked;
    } cases[] = {
        {"no directory", QString(), false},
        {"an existing directory", dir.path() + "/", true},
        {"a directory that does not exist", dir.filePath("nowhere") + "/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = kv::test::addRow(
            dm.StorageLocationTable,
            {{"StorageLocationDescriptio", c.name}, {"MediaType", folder}, {"Directory", c.directory}});
        TMoveCopyForm form(dm);
        form.setMode(TMoveCopyForm::Move);
        // Selecting the location in the lookup box and then calling `readMoveTarget` is what
        // refreshes the Move Files To box.
        form.lookupBox()->setKeyValue(id);
        form.readMoveTarget();
        EXPECT_EQ(form.moveFilesBox()->text(), "Move Files To: " + c.directory);
        EXPECT_EQ(form.moveFilesBox()->isChecked(), c.ticked);
        EXPECT_EQ(form.moveFilesBox()->isEnabled(), c.ticked);
    }
}

TEST_F(MoveCopyFormTest, TheCopyDirectoryIsRememberedForTheNextCopy)
{
    {
        TMoveCopyForm form(dm);
        // The first form shows whatever is remembered; the text typed here is remembered when this
        // form is destroyed at the end of the scope.
        EXPECT_EQ(form.directoryBox()->text(), TMoveCopyForm::rememberedCopyDirectory());
        form.directoryBox()->setText(dir.path());
    }
    TMoveCopyForm form(dm);
    // A new form picks up the directory left by the previous one.
    EXPECT_EQ(form.directoryBox()->text(), dir.path());
}
