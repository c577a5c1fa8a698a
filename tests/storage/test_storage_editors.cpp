// The media type and storage location editors: the flag check, the location
// fields that follow the location's own media type, the picks, the deletes,
// "Move" through its windows, and the Tables menu items.
#include "storage/ui/StorageEditors.h"
#include "support/WindowTest.h"
#include "support/TestWiring.h"

#include "common/ui/BrowseForFolder.h"
#include "common/ui/DataControls.h"
#include "common/MessageService.h"
#include "common/ModalWindows.h"
#include "data/Query.h"
#include "reference/editors/ui/PickProtocol.h"
#include "storage/ui/MediaTypeForm.h"
#include "storage/ui/StorageLocationForm.h"
#include "ui/main/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::storage;
using kv::common::MessageAnswer;
using kv::data::DataSet;
using kv::data::readInteger;
using kv::data::readText;
using kv::reference::EditorKind;
using kv::security::SecurityData;
using kv::security::TSecurityData;

namespace {

// Gives every test all media and location rights, user 1 and three media types: folder uses file
// names, slides use slides, and disc uses file names and disc labels. The location table starts
// unlinked from the media type table, so it holds every location.
class StorageEditorTest : public kv::test::WindowTest {
protected:
    // Each ID stays -1 until SetUp adds its media type.
    qint64 folder = -1;  // files in a directory
    qint64 slides = -1;  // slides in a tray
    qint64 disc = -1;    // files on a labelled disc

    void SetUp() override
    {
        WindowTest::SetUp();
        kv::storage::RegisterStorageEditors();  // the media type and location picks
        TSecurityData& r = SecurityData();
        // All rights on for both tables; the tests that check read-only windows switch add and
        // edit off again.
        r.CanAddMedia = r.CanEditMedia = r.CanDeleteMedia = true;
        r.CanAddStorageLoc = r.CanEditStorageLoc = r.CanDeleteStorageLoc = true;
        r.CanMoveLocations = r.CanAddPicture = true;
        kv::data::LoginData().UserID = 1;
        folder = addMediaType("Folder", {"ShowFileName"});
        slides = addMediaType("Slides", {"ShowSlide"});
        disc = addMediaType("Disc", {"ShowFileName", "ShowDiscLabel"});
        // With the link, the table would show only the locations of the current media type row, as
        // the pick test shows.
        dm.StorageLocationTable.detachMaster();
    }
    void TearDown() override
    {
        // Clears the scan window callback a test may install, so it cannot reach the next test.
        setScanWindow({});
        WindowTest::TearDown();
    }
    // Adds a posted media type with the named flags set true and returns its ID. It uses EXPECT,
    // not ASSERT, because gtest's fatal assertions need a function returning void.
    qint64 addMediaType(const char* description, std::initializer_list<const char*> flags)
    {
        EXPECT_TRUE(dm.MediaTypeTable.insert());
        dm.MediaTypeTable.setFieldValue("MediaTypeDescription", description);
        for (const char* flag : flags)
            dm.MediaTypeTable.setFieldValue(QString::fromUtf8(flag), true);
        EXPECT_TRUE(dm.MediaTypeTable.post());
        return readInteger(dm.MediaTypeTable, "MediaTypeID");
    }
    // A location holding a value in every field its media type may close.
    qint64 addLocation(const QVariant& mediaType, const QString& directory = "/pictures/")
    {
        kv::data::Table& t = dm.StorageLocationTable;
        dm.ValidateOnPost = false;  // an editor switched the checks on
        EXPECT_TRUE(t.insert());
        t.setFieldValue("MediaType", mediaType);
        t.setFieldValue("StorageLocationDescriptio", "Location");
        t.setFieldValue("Directory", directory);
        t.setFieldValue("DiscLabel", "Holiday");
        t.setFieldValue("Tray", "Tray 3");
        t.setFieldValue("Book", "Album 1");
        t.setFieldValue("Shelve", "Top");
        EXPECT_TRUE(t.post());
        return readInteger(t, "StorageLocationID");
    }
    // A value straight from the catalogue, past the table components.
    QVariant stored(const QString& select)
    {
        kv::data::Query q(dm.KestrelviewDatabase());
        q.addLine(select);
        q.open();
        // An empty result gives an invalid QVariant rather than failing.
        return q.isEmpty() ? QVariant() : q.value(0);
    }
    // The five location fields, in the same order as the kept list in the browsing test.
    QStringList locationFields()
    {
        QStringList values;
        for (const char* f : {"Directory", "DiscLabel", "Tray", "Book", "Shelve"})
            values << readText(dm.StorageLocationTable, QString::fromLatin1(f));
        return values;
    }
};

}  // namespace

TEST_F(StorageEditorTest, AMediaTypeNeedsAtLeastOneOption)
{
    TMediaTypeForm form(dm);
    form.show();
    // ASSERT first, so that reading index 6 below stays in range.
    ASSERT_EQ(form.optionBoxes().size(), 7u);
    EXPECT_EQ(form.optionBoxes()[6]->text(), "Removable Media");
    form.InsertBtnClick();
    for (const char* flag :
         {"ShowFileName", "ShowSlide", "ShowPicture", "ShowPage", "ShowTimeIndex", "ShowDiscLabel", "RemovableMedia"})
        EXPECT_EQ(dm.MediaTypeTable.fieldValue(QString::fromUtf8(flag)), QVariant(qint64(0)))
            << flag;  // false, not Null
    dm.MediaTypeTable.setFieldValue("MediaTypeDescription", "Shoebox");
    form.SaveBtnClick();
    // The warning ends in a carriage return, matched as it is.
    EXPECT_EQ(messages.texts(), QStringList({"Please Check At Least One Option!\r"}));
    // Still inserting: the save was refused, not cancelled.
    EXPECT_EQ(dm.MediaTypeTable.state(), DataSet::State::Insert);

    messages.clear();
    // A single checked box, here the last one, lets the save through.
    form.optionBoxes()[6]->click();  // "Removable Media" alone
    form.SaveBtnClick();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(dm.MediaTypeTable.state(), DataSet::State::Browse);
    EXPECT_TRUE(kv::data::readBool(dm.MediaTypeTable, "RemovableMedia"));

    // Without the add and edit rights the boxes only show the flags.
    SecurityData().CanAddMedia = SecurityData().CanEditMedia = false;
    TMediaTypeForm viewer(dm);
    viewer.show();
    for (auto* box : viewer.optionBoxes())
        EXPECT_FALSE(box->isEnabled());
}

// Opening the window and moving between locations change no stored data:
// the fields the location's media type does not use are hidden, their
// values kept.
TEST_F(StorageEditorTest, BrowsingHidesWhatTheMediaTypeDoesNotUseAndChangesNothing)
{
    // The form gets a scan window callback returning an empty string; TearDown removes it.
    setScanWindow([](QWidget*, qint64, qint64) { return QString(); });
    const QStringList kept{"/pictures/", "Holiday", "Tray 3", "Album 1", "Top"};
    // Each case pairs a media type with the rows it should show; Shelve is not checked.
    const struct {
        const char* name;
        QVariant type;
        std::vector<bool> shown;  // Directory, DiscLabel, Tray, Book
    } cases[] = {
        {"slides", slides, {false, false, true, false}},
        {"disc", disc, {true, true, false, false}},
        {"no media type: everything shown", QVariant(), {true, true, true, true}},
    };
    // ids[i] belongs to cases[i]; addLocation fills all five fields of each.
    std::vector<qint64> ids;
    for (const auto& c : cases)
        ids.push_back(addLocation(c.type));
    // The media type table stands on another row: the location's own type counts.
    ASSERT_TRUE(dm.MediaTypeTable.locate("MediaTypeID", folder));
    TStorageLocationForm form(dm);
    // Placed on the first location before show, so the window opens on it.
    ASSERT_TRUE(dm.StorageLocationTable.locate("StorageLocationID", ids.front()));
    form.show();
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dm.StorageLocationTable.locate("StorageLocationID", ids[i]));  // as the grid moves
        // Re-run by hand after each locate, as the window would after the grid moves.
        form.FormActivate();
        // Hidden fields keep their values and the table stays in Browse, so showing a location
        // edits nothing.
        EXPECT_EQ(locationFields(), kept);
        EXPECT_EQ(dm.StorageLocationTable.state(), DataSet::State::Browse);
        const std::vector<bool> shown{form.fieldRowShown(form.directory()), form.fieldRowShown(form.discLabel()),
                                      form.fieldRowShown(form.tray()), form.fieldRowShown(form.book())};
        EXPECT_EQ(shown, c.shown);
        // The Directory, Move and Scan buttons follow the Directory row: off for slides, on for
        // disc and for a location with no media type.
        EXPECT_EQ(form.directoryButton()->isEnabled(), c.shown[0]);
        EXPECT_EQ(form.moveButton()->isEnabled(), c.shown[0]);
        EXPECT_EQ(form.scanButton()->isEnabled(), c.shown[0]);
    }
    form.reject();
    // Read past the table components, so the check sees what reached the catalogue.
    for (const qint64 id : ids) {
        const QString where = " FROM StorageLocation WHERE StorageLocationID = " + QString::number(id);
        EXPECT_EQ(stored("SELECT Tray" + where).toString(), "Tray 3");
        EXPECT_EQ(stored("SELECT DiscLabel" + where).toString(), "Holiday");
    }
    // Without the add and edit rights everything is read-only.
    SecurityData().CanAddStorageLoc = SecurityData().CanEditStorageLoc = false;
    // addLocation writes the table directly, so it works without the rights.
    const qint64 id = addLocation(slides);
    TStorageLocationForm viewer(dm);
    ASSERT_TRUE(dm.StorageLocationTable.locate("StorageLocationID", id));
    viewer.show();
    EXPECT_EQ(locationFields(), kept);
    // Read-only rather than hidden: slides still show their Tray row.
    EXPECT_TRUE(viewer.tray()->isReadOnly());
    EXPECT_FALSE(viewer.moveButton()->isEnabled());
}

TEST_F(StorageEditorTest, ChangingTheMediaTypeClearsAsSoonAsTheBoxIsLeftOrItsListCloses)
{
    // Two ways must clear the fields the new type does not use: the list closing with a choice,
    // and focus leaving the box after the field was set in the table.
    for (const bool byList : {false, true}) {
        SCOPED_TRACE(byList ? "list closes" : "box left");
        const qint64 id = addLocation(disc);
        TStorageLocationForm form(dm);
        ASSERT_TRUE(dm.StorageLocationTable.locate("StorageLocationID", id));
        form.show();
        kv::common::DBLookupComboBox* box = form.mediaTypeBox();
        if (byList) {
            const int folderItem = box->findText("Folder");
            ASSERT_GE(folderItem, 0);
            box->setCurrentIndex(folderItem);
            // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so
            // the test emits it itself.
            emit box->activated(folderItem);
        } else {
            ASSERT_TRUE(dm.StorageLocationTable.edit());
            // Set in the table, not through the box: the clearing waits until the box loses focus.
            dm.StorageLocationTable.setFieldValue("MediaType", folder);
            EXPECT_EQ(readText(dm.StorageLocationTable, "DiscLabel"), "Holiday");  // not yet
            QFocusEvent left(QEvent::FocusOut);
            QApplication::sendEvent(box, &left);
        }
        // Folder uses only file names, so DiscLabel and Tray are cleared while Directory keeps its
        // value.
        EXPECT_EQ(readInteger(dm.StorageLocationTable, "MediaType"), folder);
        EXPECT_TRUE(dm.StorageLocationTable.isNull("DiscLabel"));
        EXPECT_TRUE(dm.StorageLocationTable.isNull("Tray"));
        EXPECT_EQ(readText(dm.StorageLocationTable, "Directory"), "/pictures/");
        // The cleared field is also made read-only and its row hidden.
        EXPECT_TRUE(form.discLabel()->isReadOnly());
        EXPECT_FALSE(form.fieldRowShown(form.discLabel()));
        // Saving writes the cleared DiscLabel to the catalogue.
        form.SaveBtnClick();
        form.reject();
        const QString where = " FROM StorageLocation WHERE StorageLocationID = " + QString::number(id);
        EXPECT_TRUE(stored("SELECT DiscLabel" + where).isNull());
    }
    // A change of media type that is not saved leaves the location as it was.
    const qint64 id = addLocation(disc);
    TStorageLocationForm form(dm);
    ASSERT_TRUE(dm.StorageLocationTable.locate("StorageLocationID", id));
    form.show();
    ASSERT_TRUE(dm.StorageLocationTable.edit());
    dm.StorageLocationTable.setFieldValue("MediaType", slides);
    QFocusEvent left(QEvent::FocusOut);
    QApplication::sendEvent(form.mediaTypeBox(), &left);
    // Slides have no directory, so the switch clears it in the pending edit.
    EXPECT_TRUE(dm.StorageLocationTable.isNull("Directory"));
    // Cancel drops both the new type and the cleared Directory.
    dm.StorageLocationTable.cancel();
    form.reject();
    const QString where = " FROM StorageLocation WHERE StorageLocationID = " + QString::number(id);
    EXPECT_EQ(stored("SELECT Directory" + where).toString(), "/pictures/");
    EXPECT_EQ(stored("SELECT MediaType" + where).toLongLong(), disc);
}

TEST_F(StorageEditorTest, TheMediaTypeButtonPicksForTheLocation)
{
    const qint64 id = addLocation(folder);
    TStorageLocationForm form(dm);
    ASSERT_TRUE(dm.StorageLocationTable.locate("StorageLocationID", id));
    form.show();
    // Captured by reference, so the second click picks slides again.
    qint64 pick = slides;
    // While the scope lives, each modal window is handed to this callback, and its return is used
    // as the window's result. Here the callback moves the media type table to the pick.
    kv::common::ModalHandlerScope modal([&](QObject& window) {
        EXPECT_NE(dynamic_cast<TMediaTypeForm*>(&window), nullptr);
        dm.MediaTypeTable.locate("MediaTypeID", pick);
        return 0;
    });
    // Answers the confirmation that the pick raises.
    messages.addAnswer(MessageAnswer::Yes);
    form.MediaTypeBtnClick();
    EXPECT_EQ(messages.texts(), QStringList({"Do you want to use Slides for the Storage Location?"}));
    EXPECT_EQ(readInteger(dm.StorageLocationTable, "MediaType"), slides);
    EXPECT_TRUE(dm.StorageLocationTable.isNull("Directory"));  // slides have no directory
    form.SaveBtnClick();

    // The media type the location already has: nothing asked.
    messages.clear();
    // The handler picks slides again, now the location's own type, so nothing is asked and no
    // answer is queued.
    form.MediaTypeBtnClick();
    EXPECT_TRUE(messages.texts().isEmpty());
    form.reject();
}

TEST_F(StorageEditorTest, ALocationPickListsEveryLocationAndReturnsItsMediaType)
{
    addLocation(folder);
    const qint64 tray = addLocation(slides);
    // Linked, with the media type table on folder, the location table would show only one of the
    // two locations.
    dm.StorageLocationTable.attachMaster();
    ASSERT_TRUE(dm.MediaTypeTable.locate("MediaTypeID", folder));  // the link shows the folder's only
    bool listedAll = false;
    kv::common::ModalHandlerScope modal([&](QObject&) {
        // Inside the pick window the table is unlinked and shows both.
        listedAll = !dm.StorageLocationTable.masterAttached() && dm.StorageLocationTable.recordCount() == 2;
        dm.StorageLocationTable.locate("StorageLocationID", tray);
        return 0;
    });
    // The pick returns the chosen row's ID, media type and description.
    const kv::reference::PickResult picked = kv::reference::RunPickEditor(dm, EditorKind::StorageLocation);
    EXPECT_TRUE(listedAll);
    EXPECT_EQ(picked.id, tray);
    EXPECT_EQ(picked.mediaTypeId, slides);
    EXPECT_EQ(picked.description, "Location");
    // The link is restored once the pick window closes.
    EXPECT_TRUE(dm.StorageLocationTable.masterAttached());
}

TEST_F(StorageEditorTest, DeletingResetsTheDefaultAndClearsTheReferences)
{
    const struct {
        EditorKind kind;
        const char* setting;
        // Pointer to the SystemInfo member that mirrors the setting.
        qint64 kv::data::TSystemInfo::*member;
    } cases[] = {
        {EditorKind::MediaType, "DefaultMediaTypeID", &kv::data::TSystemInfo::DefaultMediaTypeID},
        {EditorKind::StorageLocation, "DefaultStorageLocationID", &kv::data::TSystemInfo::DefaultStorageLocationID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // The media type case deletes disc; the location case deletes a folder location.
        const qint64 type = c.kind == EditorKind::MediaType ? disc : folder;
        const qint64 location = addLocation(type);
        // A picture refers to both the type and the location, so the delete must clear one of
        // those references.
        ASSERT_TRUE(dm.PictureInfoTable.insert());
        dm.PictureInfoTable.setFieldValue("PictureDescription", "p");
        dm.PictureInfoTable.setFieldValue("MediaTypeID", type);
        dm.PictureInfoTable.setFieldValue("StorageLocationID", location);
        ASSERT_TRUE(dm.PictureInfoTable.post());
        const qint64 gone = c.kind == EditorKind::MediaType ? disc : location;
        // The default is set both in the settings row and in SystemInfo; the delete must reset
        // both.
        ASSERT_TRUE(dm.SettingsTable.edit());
        dm.SettingsTable.setFieldValue(QString::fromUtf8(c.setting), gone);
        ASSERT_TRUE(dm.SettingsTable.post());
        kv::data::SystemInfo().*c.member = gone;

        // The editor for the kind; family() supplies its table and ID field.
        auto form = kv::reference::createEditor(c.kind, dm);
        ASSERT_TRUE(form);
        kv::data::Table& t = form->family().table(dm);
        ASSERT_TRUE(t.locate(form->family().idField, gone));
        // Answers the delete confirmation.
        messages.addAnswer(MessageAnswer::Yes);
        form->DeleteBtnClick();
        EXPECT_FALSE(t.locate(form->family().idField, gone));
        EXPECT_TRUE(dm.SettingsTable.isNull(QString::fromUtf8(c.setting)));
        EXPECT_EQ(kv::data::SystemInfo().*c.member, -1);
        // Rereads the pictures so that the cleared reference is seen.
        dm.PictureInfoTable.refresh();
        EXPECT_TRUE(dm.PictureInfoTable.isNull(c.kind == EditorKind::MediaType ? QStringLiteral("MediaTypeID")
                                                                               : QStringLiteral("StorageLocationID")));
        // Deleting a media type also clears it from the locations that use it.
        if (c.kind == EditorKind::MediaType) {
            dm.StorageLocationTable.refresh();
            ASSERT_TRUE(dm.StorageLocationTable.locate("StorageLocationID", location));
            EXPECT_TRUE(dm.StorageLocationTable.isNull("MediaType"));
        }
    }
    // Both confirmations, one per case, in order.
    EXPECT_EQ(messages.texts(), QStringList({"Are you sure you want to delete this Media Type?",
                                             "Are you sure you want to delete this Storage Location?"}));
}

TEST_F(StorageEditorTest, MoveThroughItsWindows)
{
    // QTemporaryDir removes old and new, with their files, when the test ends.
    QTemporaryDir dir;
    const QString from = dir.filePath("old");
    const QString to = dir.filePath("new");
    QDir().mkpath(from);
    QDir().mkpath(to);
    // The location's Directory ends in a slash.
    const qint64 id = addLocation(folder, from + "/");
    // Three empty files, each with a picture row naming its file and the location.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        QFile f(from + "/" + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(dm.PictureInfoTable.insert());
        dm.PictureInfoTable.setFieldValue("PictureDescription", "p");
        dm.PictureInfoTable.setFieldValue("StorageLocationID", id);
        dm.PictureInfoTable.setFieldValue("FileName", name);
        ASSERT_TRUE(dm.PictureInfoTable.post());
    }
    TStorageLocationForm form(dm);
    ASSERT_TRUE(dm.StorageLocationTable.locate("StorageLocationID", id));
    form.show();
    QString caption;
    // Answers the directory window: it records the caption and chooses new.
    kv::common::ModalHandlerScope modal([&](QObject& window) {
        auto& browse = dynamic_cast<kv::common::TDirectoryForm&>(window);
        caption = browse.caption();
        browse.selectDirectory(to);
        return int(QDialog::Accepted);
    });
    // Move asks for the new directory, moves the location's files there and stores the directory
    // with a trailing slash.
    form.moveButton()->click();
    EXPECT_EQ(caption, "New File Location Storage.");
    EXPECT_EQ(QDir(to).entryList(QDir::Files), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(readText(dm.StorageLocationTable, "Directory"), to + "/");
    EXPECT_EQ(messages.texts(), QStringList({"Operation Compleated"}));
    // The form is enabled again after the move.
    EXPECT_TRUE(form.isEnabled());

    // The directory button sets the directory without moving anything.
    form.directoryButton()->click();
    // The directory button opens the same window with another caption, and the handler again picks
    // new.
    EXPECT_EQ(caption, "Storage Location");
    EXPECT_EQ(dm.StorageLocationTable.state(), DataSet::State::Edit);
    // Stored without a trailing slash, and only in the pending edit.
    EXPECT_EQ(readText(dm.StorageLocationTable, "Directory"), to);
    // The row is still in Edit when the form closes; the queued No answers any question that
    // reject shows.
    messages.addAnswer(MessageAnswer::No);
    form.reject();
}

TEST_F(StorageEditorTest, TheTablesMenuOpensBothEditors)
{
    kv::ui::TMainForm main(false);
    main.setDataModule(&dm);
    kv::test::wireProgram(dm);
    // Linked, so the test can see which editor unlinks the location table.
    dm.StorageLocationTable.attachMaster();
    QStringList opened;
    bool detached = false;
    kv::common::ModalHandlerScope modal([&](QObject& window) {
        // Records each window's class name, namespace included, and whether the location table was
        // unlinked while that window was open.
        opened << QString::fromLatin1(window.metaObject()->className());
        detached = !dm.StorageLocationTable.masterAttached();
        return 0;
    });
    main.action("&Tables/&Media Type")->trigger();
    // The media type editor leaves the link alone.
    EXPECT_FALSE(detached);
    main.action("&Tables/S&torage Location")->trigger();
    // The location editor unlinks the table while it is open and links it again afterwards.
    EXPECT_TRUE(detached);
    EXPECT_EQ(opened, QStringList({"kv::storage::TMediaTypeForm", "kv::storage::TStorageLocationForm"}));
    EXPECT_TRUE(dm.StorageLocationTable.masterAttached());
}
