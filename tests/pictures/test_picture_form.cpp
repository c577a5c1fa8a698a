// The picture window: rights, the location fields following the media
// type, picks and their refusals, a new picture with its file, deleting,
// the bulk load's buttons and the move's search result.
#include "PictureTestFiles.h"
#include "storage/ui/StorageEditors.h"
#include "support/ClipWriter.h"
#include "support/WindowTest.h"

#include "common/ui/DataControls.h"
#include "common/ModalWindows.h"
#include "data/FieldValue.h"
#include "data/Query.h"
#include "pictures/ui/form/PictureForm.h"
#include "pictures/Previews.h"
#include "storage/BulkLoad.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::data;
using namespace kv::pictures;
using kv::common::MessageAnswer;
using kv::common::MessageKind;
using kv::security::SecurityData;

namespace {

// Each test opens on picture 1 with every right granted and previews under the temporary
// directory, over a catalogue of three media types, three locations, two categories with a
// sub-category each, and one place, rating and person.
class PictureFormTest : public kv::test::WindowTest {
protected:
    QTemporaryDir files;
    // Media types: 1 opens every field, 2 none, 3 only the file name.
    // Locations: 1 and 2 of type 1, 3 of type 2. Categories 1 and 2, a
    // sub-category of each.
    void SetUp() override
    {
        WindowTest::SetUp();
        // The media type and location picks open storage editors, so these must be registered
        // before any pick runs.
        kv::storage::RegisterStorageEditors();  // the media type and location picks
        const char* seed[] = {
            "INSERT INTO MediaType (MediaTypeID, MediaTypeDescription, ShowFileName, ShowSlide, ShowPicture, "
            "ShowTimeIndex, ShowPage) VALUES (1, 'All', 1, 1, 1, 1, 1), (2, 'None', 0, 0, 0, 0, 0), "
            "(3, 'Files', 1, 0, 0, 0, 0)",
            "INSERT INTO StorageLocation (StorageLocationID, MediaType, StorageLocationDescriptio, Directory) VALUES "
            "(1, 1, 'Disk', '/tmp'), (2, 1, 'Other disk', '/tmp'), (3, 2, 'Album shelf', NULL)",
            "INSERT INTO Catagory (CatagoryID, CatagoryDescription) VALUES (1, 'Birds'), (2, 'Plants')",
            "INSERT INTO SubCatagory (SubCatagoryID, CatagoryID, SubCatagoryDescription) VALUES (1, 1, 'Owls'), "
            "(2, 2, 'Ferns')",
            "INSERT INTO Place (PlaceID, PlaceDescription) VALUES (1, 'Lake')",
            "INSERT INTO Rating (RatingID, RatingDescription) VALUES (1, 'All')",
            "INSERT INTO Person (PersonID, PersonDescription) VALUES (1, 'Ann')",
            "INSERT INTO PictureInfo (PictureID, PictureDescription, DateTaken, PlaceID, CatagoryID, SubCatagoryID, "
            "PhotograherID, RatingID, MediaTypeID, StorageLocationID, FileName, Slide, TimeIndex) VALUES "
            "(1, 'Owl', '2003-05-17', 1, 1, 1, 1, 1, 1, 1, 'owl.jpg', 'S1', '00:01')",
        };
        for (const char* sql : seed)
            m.db().exec(QString::fromUtf8(sql));
        // The rows were inserted straight into the database, so each open table is refreshed to
        // see them.
        for (Table* t : dm.tables())
            if (t->active())
                t->refresh();
        // The pick tests locate location 3 and sub-category 2, which belong to another media type
        // and category than picture 1's; both tables are detached from their masters before that.
        dm.StorageLocationTable.detachMaster();
        dm.SubCategoryTable.detachMaster();
        ASSERT_TRUE(dm.PictureInfoTable.locate("PictureID", 1));
        // ShowPreview is on, so the window shows a preview once a file is chosen.
        SystemInfo().PreviewDir = files.filePath("previews");
        SystemInfo().ShowPreview = true;
        allRights();
    }
    // Static, so a test that narrows the rights can grant them all again at its end, as the
    // browsing test does.
    static void allRights()
    {
        auto& r = SecurityData();
        r.CanAddPicture = r.CanEditPicture = r.CanDeletePicture = r.CanMoveLocations = r.CanViewModified = true;
    }
    // Reads picture 1 straight from the database, bypassing any pending edit in the table.
    QVariant stored(const char* field)
    {
        Query q(&m.db());
        q.addLine(
            QStringLiteral("Select %1 From \"PictureInfo.db\" Where PictureID = 1").arg(QString::fromUtf8(field)));
        q.open();
        return q.fieldValue(QString::fromLatin1(field));
    }
    // The value is pasted into the SQL as given, so callers quote text themselves (the DateTaken
    // below is wrapped in single quotes); the refresh then brings the table's buffer in line.
    void setStored(const char* field, const QString& value)
    {
        m.db().exec(
            QStringLiteral("UPDATE PictureInfo SET %1 = %2 WHERE PictureID = 1").arg(QString::fromUtf8(field), value));
        dm.PictureInfoTable.refresh();
    }
};

TEST_F(PictureFormTest, RightsDecideButtonsAndFields)
{
    // Each case grants only the rights it names after the reset; the fields are read-only exactly
    // when neither adding nor editing is allowed, and Delete is expected off in all three, as no
    // case grants CanDeletePicture.
    const struct {
        const char* name;
        bool add, edit, viewModified;
        bool insert, save, readOnly;
    } cases[] = {
        {"edit only", false, true, false, false, true, false},
        {"add", true, false, false, true, true, false},
        {"view modified only", false, false, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& r = SecurityData();
        r = kv::security::TSecurityData();
        r.CanAddPicture = c.add;
        r.CanEditPicture = c.edit;
        r.CanViewModified = c.viewModified;
        TPictureForm form(dm);
        form.FormActivate();
        EXPECT_EQ(form.button(TPictureForm::Button::Insert)->isEnabled(), c.insert);
        EXPECT_EQ(form.button(TPictureForm::Button::Save)->isEnabled(), c.save);
        EXPECT_EQ(static_cast<QLineEdit*>(form.control("PictureDescription"))->isReadOnly(), c.readOnly);
        EXPECT_EQ(static_cast<QLineEdit*>(form.control("FileName"))->isReadOnly(), c.readOnly);
        EXPECT_EQ(form.fileButton()->isEnabled(), !c.readOnly);
        EXPECT_EQ(form.button(TPictureForm::Button::Delete)->isEnabled(), false);
    }
}

// Opening the window and stepping with "<" and ">" change no stored data:
// the fields the media type does not use are hidden with their values kept.
TEST_F(PictureFormTest, BrowsingHidesWhatTheMediaTypeDoesNotUseAndChangesNothing)
{
    // Picture 2 uses the type with no fields, 3 the type with only the file name, 4 no type, and 5
    // a type ID with no MediaType row.
    m.db().exec(
        "INSERT INTO PictureInfo (PictureID, PictureDescription, MediaTypeID, StorageLocationID, FileName, "
        "Slide, TimeIndex) VALUES (2, 'Owl 2', 2, 3, 'owl2.jpg', 'S2', '00:02'), "
        "(3, 'Owl 3', 3, 1, 'owl3.jpg', 'S3', '00:03'), (4, 'Owl 4', NULL, 1, 'owl4.jpg', 'S4', '00:04'), "
        "(5, 'Owl 5', 99, 1, 'owl5.jpg', 'S5', '00:05')");
    // Ordering by PictureID makes NextClick step from ID n to n + 1.
    dm.PictureInfoTable.setIndexFieldNames("PictureID");
    const struct {
        qint64 id;
        bool mayChange;
        std::vector<bool> shown;  // FileName, Slide, PageName, PictureLocation, TimeIndex, TimeLength
    } cases[] = {
        {2, true, {false, false, false, false, false, false}},   // flags all false
        {3, true, {true, false, false, false, false, false}},    // files only
        {4, true, {true, true, true, true, true, true}},         // no media type
        {5, true, {true, true, true, true, true, true}},         // a media type that is gone
        {2, false, {false, false, false, false, false, false}},  // a user who may not change
    };
    const auto picture = [&](qint64 id, const char* field) {
        Query q(&m.db());
        q.addLine(QStringLiteral("Select %1 From \"PictureInfo.db\" Where PictureID = %2")
                      .arg(QString::fromUtf8(field))
                      .arg(id));
        q.open();
        return q.fieldValue(QString::fromLatin1(field)).toString();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        SecurityData().CanAddPicture = SecurityData().CanEditPicture = c.mayChange;
        // The table is placed one row before the case's picture, so the window reaches it through
        // its own NextClick, the path a user takes.
        ASSERT_TRUE(dm.PictureInfoTable.locate("PictureID", c.id - 1));
        TPictureForm form(dm);
        form.show();
        form.FormActivate();
        form.NextClick();  // onto the case's picture
        form.FormActivate();
        ASSERT_EQ(readInteger(dm.PictureInfoTable, "PictureID"), c.id);
        std::vector<bool> shown;
        for (const char* field : {"FileName", "Slide", "PageName", "PictureLocation", "TimeIndex", "TimeLength"})
            shown.push_back(form.locationRowShown(form.control(QString::fromLatin1(field))));
        EXPECT_EQ(shown, c.shown);
        // Stepping back and forward again must leave the row in Browse with its hidden FileName
        // untouched.
        form.PriorClick();
        form.NextClick();
        EXPECT_EQ(dm.PictureInfoTable.state(), DataSet::State::Browse);
        EXPECT_EQ(readText(dm.PictureInfoTable, "FileName"), QString("owl%1.jpg").arg(c.id));
        form.reject();
        // Checks the picture and its neighbours in the database; picture 1 is skipped, since its
        // seeded values, owl.jpg and S1, do not follow the owlN pattern.
        for (const qint64 id : {c.id - 1, c.id, c.id + 1}) {
            if (id > 1 && id <= 5) {
                EXPECT_EQ(picture(id, "FileName"), QString("owl%1.jpg").arg(id));
                EXPECT_EQ(picture(id, "Slide"), QString("S%1").arg(id));
            }
        }
        EXPECT_TRUE(messages.messages().isEmpty());
    }
    // The last case took the add and edit rights away, so they are granted again for later tests.
    allRights();
}

// The user's choice of another media type clears the fields it does not
// use: stored by saving, not by cancelling.
TEST_F(PictureFormTest, ChoosingAnotherMediaTypeClearsWhatItDoesNotUseWhenSaved)
{
    // The first pass cancels, leaving picture 1 with media type 1 and its values, so the second
    // pass starts from the same row.
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "saved" : "cancelled");
        TPictureForm form(dm);
        form.show();
        form.FormActivate();
        // The clearing is tied to the box's focus: the focus-in and focus-out events bracket the
        // change of MediaTypeID the way a user entering and leaving the box would.
        QWidget* box = form.lookupBox(PictureLookup::MediaType);
        QFocusEvent entered(QEvent::FocusIn);
        QApplication::sendEvent(box, &entered);
        ASSERT_TRUE(dm.PictureInfoTable.edit());
        // Type 2 shows none of the location fields, so on leaving the box FileName, Slide and
        // TimeIndex become null and their rows are hidden.
        dm.PictureInfoTable.setFieldValue("MediaTypeID", 2);
        QFocusEvent left(QEvent::FocusOut);
        QApplication::sendEvent(box, &left);
        for (const char* field : {"FileName", "Slide", "TimeIndex"}) {
            EXPECT_TRUE(dm.PictureInfoTable.isNull(QString::fromUtf8(field))) << field;
            EXPECT_FALSE(form.locationRowShown(form.control(QString::fromLatin1(field)))) << field;
        }
        dm.PictureInfoTable.setFieldValue("StorageLocationID", 3);  // a location of the new type
        if (save)
            form.SaveBtnClick();
        else
            dm.PictureInfoTable.cancel();
        EXPECT_TRUE(messages.messages().isEmpty()) << messages.texts().join("|").toStdString();
        form.reject();
        // Saving stores the nulls and type 2; cancelling keeps type 1 with Slide and FileName set.
        EXPECT_EQ(stored("Slide").isNull(), save);
        EXPECT_EQ(stored("FileName").isNull(), save);
        EXPECT_EQ(stored("MediaTypeID").toInt(), save ? 2 : 1);
    }
}

// One pick: the lookup button pressed, the row the editor window is left on, the picture field
// that should hold the result, the messages expected, and the answer queued for a question, if
// any.
struct PickCase {
    const char* name;
    PictureLookup lookup;
    const char* table;  // the editor's table and key, where the user stops
    const char* key;
    qint64 picked;
    const char* field;
    QVariant after;  // the picture's field afterwards
    QStringList texts;
    std::optional<MessageAnswer> answer;
};

TEST_F(PictureFormTest, PicksAskStoreOrRefuse)
{
    // Picture 1 starts with media type 1, location 1, category 1 with sub-category 1 and place 1,
    // so the two refusals come from location 3 being of type 2 and sub-category 2 being of
    // category 2.
    const PickCase cases[] = {
        {"another media type empties the location",
         PictureLookup::MediaType,
         "MediaType",
         "MediaTypeID",
         3,
         "MediaTypeID",
         3,
         {"Do you want to use Files for the Media Type?"},
         MessageAnswer::Yes},
        {"a location of another media type",
         PictureLookup::StorageLocation,
         "StorageLocation",
         "StorageLocationID",
         3,
         "StorageLocationID",
         1,
         {"Error: Album shelf not in the media type you have already selected!"},
         {}},
        {"a location of the media type",
         PictureLookup::StorageLocation,
         "StorageLocation",
         "StorageLocationID",
         2,
         "StorageLocationID",
         2,
         {"Do you want to use Other disk for the Storage Location?"},
         MessageAnswer::Yes},
        {"a sub-category of another category",
         PictureLookup::SubCategory,
         "SubCatagory",
         "SubCatagoryID",
         2,
         "SubCatagoryID",
         1,
         {"Error: Ferns not in the category you have already selected!"},
         {}},
        {"the held value asks nothing", PictureLookup::Place, "Place", "PlaceID", 1, "PlaceID", 1, {}, {}},
        {"No keeps the value",
         PictureLookup::MediaType,
         "MediaType",
         "MediaTypeID",
         2,
         "MediaTypeID",
         1,
         {"Do you want to use None for the Media Type?"},
         MessageAnswer::No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Cancel drops any edit the previous case left, so each pick starts from the stored row.
        dm.PictureInfoTable.cancel();
        TPictureForm form(dm);
        form.FormActivate();
        // The handler stands in for the modal editor window: it locates the picked row in the
        // table of that name and returns 0, after which the form compares that row with the
        // picture's current value.
        kv::common::ModalHandlerScope modal([&](QObject&) {
            for (Table* t : dm.tables())
                if (t->tableName() == QLatin1String(c.table))
                    t->locate(QString::fromUtf8(c.key), c.picked);
            return 0;
        });
        if (c.answer)
            messages.addAnswer(*c.answer);
        form.PickBtnClick(c.lookup);
        EXPECT_EQ(messages.texts(), c.texts);
        if (!c.texts.isEmpty() && c.texts[0].startsWith("Error")) {
            EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
        }
        EXPECT_EQ(dm.PictureInfoTable.fieldValue(QString::fromUtf8(c.field)).toLongLong(), c.after.toLongLong());
        // Type 3 shows only the file name, so accepting it empties the location and Slide but
        // keeps FileName.
        if (c.lookup == PictureLookup::MediaType && c.answer == MessageAnswer::Yes) {
            EXPECT_TRUE(dm.PictureInfoTable.isNull("StorageLocationID"));
            EXPECT_TRUE(dm.PictureInfoTable.isNull("Slide"));  // the new type has no slides
            EXPECT_FALSE(dm.PictureInfoTable.isNull("FileName"));
        }
        // A refused pick stores nothing at all.
        if (c.after.toLongLong() != c.picked && !c.answer) {
            EXPECT_NE(dm.PictureInfoTable.state(), DataSet::State::Edit);
        }
    }
}

TEST_F(PictureFormTest, ANewPictureGetsItsPreviewAndTheFileDate)
{
    const QString jpeg = files.filePath("nest.jpg");
    kv::test::writeQtJpeg(jpeg, kv::test::gradientPicture(640, 480));
    // Defaults are applied only when they name an existing row: place 1 is taken, while rating 42
    // leaves RatingID null.
    SystemInfo().DefaultPlaceID = 1;
    SystemInfo().DefaultRatingID = 42;  // names no row: not applied
    SystemInfo().DefaultMediaTypeID = 1;
    int result = -1;
    qint64 id = -1;
    // The handler plays the user in the new-picture window: it fills the required fields, clears
    // DateTaken so the file date is taken without a question, and chooses the JPEG, which posts
    // the row and writes its preview.
    kv::common::ModalHandlerScope modal([&](QObject& window) {
        auto& form = dynamic_cast<TPictureForm&>(window);
        Table& t = dm.PictureInfoTable;
        EXPECT_EQ(t.state(), DataSet::State::Insert);
        EXPECT_EQ(readInteger(t, "PlaceID"), 1);
        EXPECT_TRUE(t.isNull("RatingID"));
        EXPECT_TRUE(form.button(TPictureForm::Button::Insert)->isEnabled());
        for (const auto& [field, value] :
             std::initializer_list<std::pair<const char*, QVariant>>{{"PictureDescription", "Nest"},
                                                                     {"CatagoryID", 1},
                                                                     {"PhotograherID", 1},
                                                                     {"RatingID", 1},
                                                                     {"StorageLocationID", 1},
                                                                     {"FileName", "nest.jpg"}})
            t.setFieldValue(QString::fromUtf8(field), value);
        t.setFieldValue("DateTaken", QVariant());
        form.ChooseFile(jpeg);
        id = readInteger(t, "PictureID");
        EXPECT_TRUE(messages.messages().isEmpty()) << messages.texts().join('|').toStdString();
        EXPECT_EQ(form.rotateItem(), 0);
        // Closing with the date still pending asks to save; Yes stores it, and the window still
        // closes as Rejected.
        messages.addAnswer(MessageAnswer::Yes);  // the date is left for the user to save
        form.close();
        return form.result();
    });
    result = OpenNewPicture(dm);
    EXPECT_EQ(messages.texts(), QStringList({"Changes Not Saved, Save Changes?"}));
    // Picture 1 already exists, so the new row's ID is above 1.
    ASSERT_GT(id, 1);
    EXPECT_EQ(PreviewFileSize(PreviewPath(id), QString()), QSize(200, 150));
    Query q(&m.db());
    q.addLine(QStringLiteral("Select * From \"PictureInfo.db\" Where PictureID = %1").arg(id));
    q.open();
    EXPECT_EQ(readInteger(q, "ImageSizeX"), 200);
    EXPECT_EQ(readInteger(q, "ImageSizeY"), 150);
    // The JPEG was written during this test, so its file date, taken into the empty DateTaken, is
    // today.
    EXPECT_EQ(valueDate(q.fieldValue("DateTaken")), QDate::currentDate());
    EXPECT_EQ(result, int(QDialog::Rejected));
}

TEST_F(PictureFormTest, AddPreviewStartsInTheLocationAndRotationLeavesOtherEditsPending)
{
    const QString jpeg = files.filePath("owl.jpg");
    kv::test::writeQtJpeg(jpeg, kv::test::gradientPicture(640, 480));
    // Setting today's date makes the file date of the freshly written JPEG fall on the same day,
    // so AddPreview asks nothing.
    setStored("DateTaken", "'" + QDate::currentDate().toString(Qt::ISODate) + "'");
    const struct {
        const char* location;
        QString directory;
    } cases[] = {{"1", "/tmp/"}, {"3", ""}};  // the shelf has no Directory
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        // Cancel drops the pending "Pending" edit from the previous case before setStored
        // refreshes the table.
        dm.PictureInfoTable.cancel();
        setStored("StorageLocationID", QString::fromUtf8(c.location));
        TPictureForm form(dm);
        form.FormActivate();
        QStringList asked;
        form.chooseImageFile = [&](const QString& directory, const QString& proposed) {
            asked << directory << proposed;
            return jpeg;
        };
        // The rotate group stays disabled until a preview exists.
        EXPECT_FALSE(form.rotateGroup()->isEnabled());
        form.AddPreviewClick();
        EXPECT_EQ(asked, QStringList({c.directory, "owl.jpg"}));
        EXPECT_TRUE(form.rotateGroup()->isEnabled());
        ASSERT_TRUE(dm.PictureInfoTable.edit());
        dm.PictureInfoTable.setFieldValue("PictureDescription", "Pending");
        // Item 1 is a quarter turn: RotateImage becomes 90 and the 640 by 480 picture's preview
        // width 150, while the stored description remains "Owl" and the table stays in Edit.
        form.RotateClick(1);
        EXPECT_EQ(stored("RotateImage").toInt(), 90);
        EXPECT_EQ(stored("ImageSizeX").toInt(), 150);
        EXPECT_EQ(stored("PictureDescription").toString(), "Owl");
        EXPECT_EQ(dm.PictureInfoTable.state(), DataSet::State::Edit);
        EXPECT_TRUE(messages.messages().isEmpty()) << messages.texts().join('|').toStdString();
    }
    dm.PictureInfoTable.cancel();
}

TEST_F(PictureFormTest, DeletingTakesLinksDefaultAndPreview)
{
    // Picture 1 gets a person link, an album entry, the person's default picture and a preview
    // file, all of which the delete must remove.
    m.db().exec("INSERT INTO PicturePeople (PictureID, PersonID) VALUES (1, 1)");
    m.db().exec("INSERT INTO AlbumList (AlbumID, AlbumPictureID) VALUES (1, 1)");
    m.db().exec("UPDATE Person SET PersonPicture = 1");
    QDir().mkpath(SystemInfo().PreviewDir);
    kv::test::writeBytes(PreviewPath(1), "preview");
    int result = -1;
    kv::common::ModalHandlerScope modal([&](QObject& window) {
        auto& form = dynamic_cast<TPictureForm&>(window);
        messages.addAnswer(MessageAnswer::Yes);
        form.button(TPictureForm::Button::Delete)->click();
        return form.result();
    });
    result = OpenPictureDetails(dm);
    EXPECT_EQ(messages.texts(), QStringList({"Are you sure you want to delete this Picture?"}));
    EXPECT_EQ(result, int(QDialog::Accepted));
    Query q(&m.db());
    // Sums the rows left in the three tables; picture 1 was the only picture and the only one
    // linked, so the total is 0 after the delete.
    q.addLine(
        "Select (Select Count(*) From \"PictureInfo.db\") + (Select Count(*) From \"PicturePeople.db\") + "
        "(Select Count(*) From \"AlbumList.db\") As N");
    q.open();
    EXPECT_EQ(readInteger(q, "N"), 0);
    EXPECT_EQ(dm.PersonPictureOf(1), -1);
    EXPECT_FALSE(QFile::exists(PreviewPath(1)));
}

TEST_F(PictureFormTest, BulkPauseButtonsGiveTheirResults)
{
    // Each button asks one destructive question; Yes closes the window with the button's bulk
    // result, while No leaves it open, so the handler returns -1.
    const struct {
        TPictureForm::Button button;
        MessageAnswer answer;
        int result;
    } cases[] = {
        {TPictureForm::Button::Abort, MessageAnswer::Yes, kBulkAbort},
        {TPictureForm::Button::Continue, MessageAnswer::Yes, kBulkContinue},
        {TPictureForm::Button::Abort, MessageAnswer::No, -1},  // the window stays open
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.button));
        messages.clear();
        kv::common::ModalHandlerScope modal([&](QObject& window) {
            auto& form = dynamic_cast<TPictureForm&>(window);
            form.FormActivate();
            // A child widget reports visible only while its window is shown, so this checks the
            // button only when the form itself is visible.
            EXPECT_TRUE(form.button(c.button)->isVisible() || !form.isVisible());
            // In the bulk pause mode Insert, the Place find and the file button are off, and only
            // rotation stays on.
            EXPECT_FALSE(form.button(TPictureForm::Button::Insert)->isEnabled());
            EXPECT_FALSE(form.findButton(PictureLookup::Place)->isEnabled());
            EXPECT_FALSE(form.fileButton()->isEnabled());
            EXPECT_TRUE(form.rotateGroup()->isEnabled());
            messages.addAnswer(c.answer);
            form.button(c.button)->click();
            return form.closed() ? form.result() : -1;
        });
        EXPECT_EQ(OpenBulkPausePicture(dm, files.filePath("x.jpg"), false), c.result);
        EXPECT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages()[0].kind, MessageKind::DestructiveQuestion);
    }
}

TEST_F(PictureFormTest, ABulkLoadPausesInThisWindowOnTheLoadedPicture)
{
    m.db().exec("INSERT INTO PictureInfo (PictureID, PictureDescription, RatingID) VALUES (2, 'Heron', 1)");
    dm.PictureInfoTable.refresh();
    dm.PictureInfoTable.first();
    // Installs this window as the bulk loader's pause editor, so pauseEditor() below opens it on
    // the picture ID it is given.
    InstallBulkPauseEditor(dm);
    // Continue maps to StopPausing rather than Continue, and an ID with no row returns Next
    // without opening any window.
    const struct {
        qint64 picture;
        TPictureForm::Button button;
        kv::storage::PauseResult result;
        bool shown;
    } cases[] = {
        {2, TPictureForm::Button::Abort, kv::storage::PauseResult::Abort, true},
        {2, TPictureForm::Button::Continue, kv::storage::PauseResult::StopPausing, true},
        {99, TPictureForm::Button::Abort, kv::storage::PauseResult::Next, false},  // a row that is gone: no window
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.button));
        bool shown = false;
        kv::common::ModalHandlerScope modal([&](QObject& window) {
            auto& form = dynamic_cast<TPictureForm&>(window);
            shown = true;
            form.FormActivate();
            EXPECT_EQ(readInteger(dm.PictureInfoTable, "PictureID"), c.picture);
            messages.addAnswer(MessageAnswer::Yes);
            form.button(c.button)->click();
            return form.result();
        });
        EXPECT_EQ(kv::storage::pauseEditor()(c.picture, files.filePath("x.jpg"), false), c.result);
        EXPECT_EQ(shown, c.shown);
    }
    // Clearing the pause editor keeps later tests from opening this window through it.
    kv::storage::setPauseEditor({});
}

TEST_F(PictureFormTest, FindOthersShowTheFoundPicturesAndClose)
{
    m.db().exec(
        "INSERT INTO PictureInfo (PictureID, PictureDescription, PlaceID, RatingID) VALUES (2, 'Heron', 1, 1), "
        "(3, 'Fern', NULL, 1)");
    dm.PictureInfoTable.refresh();
    // Both found pictures have rating 1, which is made permitted here so the search can return
    // them.
    dm.PermittedRatings.append(1);
    ASSERT_TRUE(dm.PictureInfoTable.locate("PictureID", 3));
    {
        TPictureForm form(dm);
        form.FormActivate();
        form.FindOthersClick(PictureLookup::Place);  // no place: nothing happens
        EXPECT_FALSE(form.closed());
        EXPECT_FALSE(dm.ShowSearchResult);
    }
    ASSERT_TRUE(dm.PictureInfoTable.locate("PictureID", 1));
    TPictureForm form(dm);
    form.FormActivate();
    // Picture 1's place 1 is shared by picture 2, so the search result holds 1 and 2 and the
    // window closes to show it; the list is sorted, since its order is not checked.
    form.FindOthersClick(PictureLookup::Place);
    EXPECT_TRUE(form.closed());
    EXPECT_TRUE(dm.ShowSearchResult);
    QStringList found = dm.SearchResult.items();
    found.sort();
    EXPECT_EQ(found, QStringList({"1", "2"}));
    // Reset so a later test does not see a pending search result.
    dm.ShowSearchResult = false;
}

TEST_F(PictureFormTest, FindOthersAreOffInSingleMode)
{
    kv::common::ModalHandlerScope modal([&](QObject& window) {
        auto& form = dynamic_cast<TPictureForm&>(window);
        form.FormActivate();
        EXPECT_FALSE(form.findButton(PictureLookup::Rating)->isEnabled());
        EXPECT_FALSE(form.button(TPictureForm::Button::Insert)->isEnabled());
        EXPECT_FALSE(form.button(TPictureForm::Button::Move)->isEnabled());
        return 0;
    });
    // OpenSlidePicture opens the window in single mode; the handler checks that find, Insert and
    // Move are disabled there.
    OpenSlidePicture(dm);
}

TEST_F(PictureFormTest, LinkTabsPostANewPictureWithoutTheRequiredChecksButNeverTwice)
{
    // A new picture has only a location and file name; opening a link tab's insert posts it
    // despite the missing description and links the new row by PictureID. "OWL.jpg" matches
    // picture 1's owl.jpg in location 1 apart from letter case, so that post is refused with the
    // duplicate message.
    const struct {
        const char* name;
        TPictureForm::LinkTab tab;
        const char* fileName;
        bool posted;
    } cases[] = {
        {"people, no description yet", TPictureForm::LinkTab::People, "new.jpg", true},
        {"album, no description yet", TPictureForm::LinkTab::Album, "other.jpg", true},
        {"people, a file already catalogued", TPictureForm::LinkTab::People, "OWL.jpg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        TPictureForm form(dm);
        form.FormActivate();
        form.InsertBtnClick();
        Table& t = dm.PictureInfoTable;
        t.setFieldValue("StorageLocationID", 1);
        t.setFieldValue("FileName", c.fileName);
        Table& links = c.tab == TPictureForm::LinkTab::People ? dm.PicturePeopleTable : dm.AlbumListTable;
        form.LinkInsertClick(c.tab);
        EXPECT_EQ(t.state() == DataSet::State::Browse, c.posted);
        EXPECT_EQ(links.state() == DataSet::State::Insert, c.posted);
        if (c.posted) {
            EXPECT_TRUE(messages.messages().isEmpty()) << messages.texts().join('|').toStdString();
            EXPECT_EQ(readInteger(links, c.tab == TPictureForm::LinkTab::People ? QStringLiteral("PictureID")
                                                                                : QStringLiteral("AlbumPictureID")),
                      readInteger(t, "PictureID"));
            links.cancel();
        } else {
            EXPECT_EQ(messages.texts(), QStringList({"This picture already exists in the database!"}));
            t.cancel();
        }
        // The flag is on after each case, so the relaxed post leaves it as it was.
        EXPECT_TRUE(dm.ValidateOnPost);
    }
}

TEST_F(PictureFormTest, SetDefaultPictureNeedsASavedLink)
{
    // Born 1990-01-01, Ann is 13 on the picture's date of 2003-05-17, since her birthday has
    // passed that year.
    m.db().exec("UPDATE Person SET Birthdate = '1990-01-01'");
    m.db().exec("INSERT INTO PicturePeople (PictureID, PersonID) VALUES (1, 1)");
    dm.PersonTable.refresh();
    dm.PicturePeopleTable.refresh();
    TPictureForm form(dm);
    form.FormActivate();
    EXPECT_FALSE(form.currentAge()->text().isEmpty());
    EXPECT_EQ(form.pictureAge()->text().trimmed(), "13");  // on the picture's date in 2003
    messages.addAnswer(MessageAnswer::Yes);
    form.SetDefaultPictureClick();
    EXPECT_EQ(messages.texts(), QStringList({"Are you sure you set to set this as the default picture for Ann?",
                                             "This picture is now the default picture for: Ann."}));
    EXPECT_EQ(messages.messages()[1].kind, MessageKind::Information);
    EXPECT_EQ(dm.PersonPictureOf(1), 1);

    // A link not yet saved.
    m.db().exec("UPDATE Person SET PersonPicture = NULL");
    messages.clear();
    ASSERT_TRUE(dm.PicturePeopleTable.insert());
    dm.PicturePeopleTable.setFieldValue("PersonID", 1);
    messages.addAnswer(MessageAnswer::Yes);
    form.SetDefaultPictureClick();
    ASSERT_EQ(messages.messages().size(), 2);
    EXPECT_EQ(messages.messages()[1].kind, MessageKind::Error);
    EXPECT_EQ(dm.PersonPictureOf(1), -1);
    dm.PicturePeopleTable.cancel();
}

TEST_F(PictureFormTest, CloseWithARefusedSaveStaysOpen)
{
    TPictureForm form(dm);
    form.FormActivate();
    // Clearing the description makes the post checks refuse the save, so answering Yes to the save
    // question keeps the window open with the row in Edit.
    ASSERT_TRUE(dm.PictureInfoTable.edit());
    dm.PictureInfoTable.setFieldValue("PictureDescription", QVariant());
    messages.addAnswer(MessageAnswer::Yes);
    form.close();
    EXPECT_FALSE(form.closed());
    EXPECT_EQ(dm.PictureInfoTable.state(), DataSet::State::Edit);
    EXPECT_EQ(messages.texts().first(), "Changes Not Saved, Save Changes?");
    dm.PictureInfoTable.cancel();
}

TEST_F(PictureFormTest, MoveGivesTheSearchResultBackExactly)
{
    // The search result holds 7, 3 and 1 in that order; picture 1 is the current one.
    dm.SearchResult.append(7);
    dm.SearchResult.append(3);
    dm.SearchResult.append(1);
    const struct {
        const char* name;
        bool fails;
        int result;
        QStringList texts;
    } cases[] = {
        {"moved", false, QDialog::Accepted, {}},
        {"cancelled", false, QDialog::Rejected, {"Operation Canceled"}},
        {"the move fails", true, QDialog::Accepted, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        QStringList seen;
        const MoveWindow previous = setPictureMoveWindow([&](QWidget*) {
            seen = dm.SearchResult.items();
            if (c.fails)
                throw EngineError(QStringLiteral("injected"));
            return c.result;
        });
        TPictureForm form(dm);
        form.FormActivate();
        if (c.fails)
            EXPECT_THROW(form.MoveClick(), EngineError);
        else
            form.MoveClick();
        setPictureMoveWindow(previous);
        // The move window sees only the current picture, and afterwards the list is back in its
        // original order, also when the move threw.
        EXPECT_EQ(seen, QStringList({"1"}));
        EXPECT_EQ(dm.SearchResult.items(), QStringList({"7", "3", "1"}));
        EXPECT_EQ(messages.texts(), c.texts);
    }
}

// A video clip (by the catalogue's video extensions) gets a preview of its
// frame and can be turned; a file of another kind only sets the name.
TEST_F(PictureFormTest, ChoosingAVideoClipMakesItsPreview)
{
    kv::test::addRow(dm.FileExtensionsTable, {{"FileExtensionDescription", "mkv"}, {"IsVideoExtension", true}});
    const QString clip = files.filePath("clip.mkv");
    QString error;
    ASSERT_TRUE(kv::test::writeClip(clip, kv::test::ClipSpec{}, &error)) << error.toStdString();
    const QString notes = files.filePath("notes.txt");
    kv::test::writeBytes(notes, "not a picture");
    TPictureForm form(dm);
    form.show();
    QApplication::processEvents();
    // Each chosen file raises the file-date question, answered No here; notes.txt is neither a
    // picture nor a registered video, so it only sets the name and makes no preview file.
    messages.addAnswer(MessageAnswer::No);  // keep the date taken
    form.ChooseFile(notes);
    EXPECT_FALSE(QFile::exists(PreviewPath(1)));
    messages.addAnswer(MessageAnswer::No);
    form.ChooseFile(clip);
    // The clip's preview is the 96 by 72 fitted frame, and it is shown unturned.
    EXPECT_EQ(PreviewFileSize(PreviewPath(1), QString()), QSize(96, 72));
    EXPECT_EQ(form.rotateItem(), 0);
    EXPECT_FALSE(form.previewImage()->isHidden());
    dm.PictureInfoTable.cancel();
}

// With KV_SCREENSHOT_DIR set, saves a picture of each tab of the window as a
// user sees it, with a preview made from a chosen file.
TEST_F(PictureFormTest, PictureFormScreenshot)
{
    const QString jpeg = files.filePath("owl.jpg");
    kv::test::writeQtJpeg(jpeg, kv::test::gradientPicture(640, 480));
    m.db().exec("INSERT INTO PicturePeople (PictureID, PersonID) VALUES (1, 1)");
    dm.PicturePeopleTable.refresh();
    TPictureForm form(dm);
    form.show();
    QApplication::processEvents();
    // Picture 1 is dated 2003-05-17 while the JPEG was just written, so the file-date question is
    // asked and answered No.
    messages.addAnswer(MessageAnswer::No);  // the picture was taken in 2003
    form.ChooseFile(jpeg);
    EXPECT_EQ(messages.texts(), QStringList({"The File Date and the date you entered are different, Use File Date?"}));
    EXPECT_TRUE(QFile::exists(PreviewPath(1)));
    EXPECT_FALSE(form.previewImage()->isHidden());
    EXPECT_TRUE(form.noPreviewLabel()->isHidden());
    // Without the variable the test only checks the preview state; with it, each tab is made
    // current in turn and grabbed to picture-form-<tab>.png.
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        for (int tab = 0; tab < form.tabs()->count(); ++tab) {
            form.tabs()->setCurrentIndex(tab);
            QApplication::processEvents();
            EXPECT_TRUE(form.grab().save(QString("%1/picture-form-%2.png").arg(dir).arg(tab)));
        }
    }
    dm.PictureInfoTable.cancel();
}

}  // namespace
