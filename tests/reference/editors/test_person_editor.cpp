// The person editor: rights, delete, ages, masks, preview, mail and web
// buttons, calendar and group picks, export and import.
#include "support/WindowTest.h"

#include "common/ui/CalendarForm.h"
#include "common/ui/ControlLocking.h"
#include "common/ui/DataControls.h"
#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "common/ModalWindows.h"
#include "data/FieldValue.h"
#include "data/SystemInfo.h"
#include "reference/ui/ExportForm.h"
#include "reference/ui/ImportForm.h"
#include "reference/editors/ui/PersonForm.h"
#include "reference/editors/ui/PickProtocol.h"
#include "security/SecurityData.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace kv::reference;
using kv::common::MessageAnswer;
using kv::common::MessageKind;
using kv::common::ModalHandlerScope;
using kv::data::DataSet;
using kv::data::readInteger;
using kv::data::readText;
using kv::security::SecurityData;
using kv::security::TSecurityData;

namespace {

// Fixture that starts every test with all person and group rights, modified-view, export and
// import rights, and user ID 1, so each test takes away only the rights it is checking.
class PersonEditorTest : public kv::test::WindowTest {
protected:
    void SetUp() override
    {
        // The base setup runs first, so the rights set below are the ones each test starts from.
        WindowTest::SetUp();
        TSecurityData& r = SecurityData();
        r.CanAddPerson = r.CanEditPerson = r.CanDeletePerson = true;
        r.CanAddGroup = r.CanEditGroup = true;
        r.CanViewModified = true;
        r.CanExport = r.CanImport = true;
        kv::data::LoginData().UserID = 1;
    }

    // Inserts and posts one person and returns the PersonID read back after the post. Extra fields
    // are set after the description, so an entry named PersonDescription would overwrite the name.
    // A refused post is reported with the collected message texts, and the test goes on with
    // whatever PersonID then holds.
    qint64 addPerson(const QString& name, const QList<std::pair<QString, QVariant>>& fields = {})
    {
        kv::data::Table& t = dm.PersonTable;
        EXPECT_TRUE(t.insert());
        t.setFieldValue("PersonDescription", name);
        for (const auto& [field, value] : fields)
            t.setFieldValue(field, value);
        EXPECT_TRUE(t.post()) << messages.texts().join("|").toStdString();
        return readInteger(t, "PersonID");
    }
    // Same pattern for a group: insert, set the description, post, then read back the new
    // PersonGroupID.
    qint64 addGroup(const QString& name)
    {
        EXPECT_TRUE(dm.PersonGroupTable.insert());
        dm.PersonGroupTable.setFieldValue("PersonGroupDescription", name);
        EXPECT_TRUE(dm.PersonGroupTable.post());
        return readInteger(dm.PersonGroupTable, "PersonGroupID");
    }
    // Runs a statement straight on the database without checking its result. The table components
    // do not see such changes until they are refreshed, as the delete and import tests do after
    // their raw DELETEs.
    void sql(const QString& statement) { m.db().exec(statement); }
    // A value straight from the catalogue, past the table components.
    QVariant stored(const QString& select)
    {
        // Returns the first column of the first row, or a null QVariant when the query yields no
        // row. A COUNT(*) always yields a row, so those checks never see a null.
        kv::data::Query q(m.dm.KestrelviewDatabase());
        q.addLine(select);
        q.open();
        return q.isEmpty() ? QVariant() : q.value(0);
    }
};

// A launcher that records what it is asked to open.
class RecordingLauncher : public kv::common::ShellLauncher {
public:
    // Installs itself as the launcher on construction and puts the previous one back on
    // destruction, so nested instances must be destroyed in reverse order.
    RecordingLauncher() { m_previous = kv::common::installShellLauncher(this); }
    ~RecordingLauncher() override { kv::common::installShellLauncher(m_previous); }
    // Records the URL and reports success without opening anything, so tests can inspect exactly
    // what the form asked for.
    bool openUrl(const QUrl& url) override
    {
        urls << url;
        return true;
    }
    // Documents are neither recorded nor opened.
    int openDocument(const QString&, bool) override { return 0; }
    QList<QUrl> urls;

private:
    kv::common::ShellLauncher* m_previous = nullptr;
};

// A widget counts as locked only when it is both read-only and painted in the locked colour. Any
// other widget type returns false, so a field of another type would fail the check in every case
// where fields must be locked.
bool locked(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->isReadOnly() && e->palette().color(QPalette::Base) == kv::common::lockedControlColour();
    if (auto* m = qobject_cast<const QPlainTextEdit*>(w))
        return m->isReadOnly() && m->palette().color(QPalette::Base) == kv::common::lockedControlColour();
    if (auto* c = qobject_cast<const kv::common::DBLookupComboBox*>(w))
        return c->isReadOnly() && c->palette().color(QPalette::Base) == kv::common::lockedControlColour();
    return false;
}

}  // namespace

// Each case gives a set of rights and the expected buttons. Add or edit enables saving and
// editable fields, only add enables insert, and the delete button follows the delete right alone.
// For example, "delete only" gives no save, no insert and locked fields, but an enabled delete
// button.
TEST_F(PersonEditorTest, RightsDecideButtonsAndEditableFields)
{
    addPerson("Ann");
    const struct {
        const char* name;
        bool add, edit, del;
        bool save, insert, editable;
    } cases[] = {
        {"edit only", false, true, false, true, false, true},
        {"add only", true, false, false, true, true, true},
        {"delete only", false, false, true, false, false, false},
        {"none", false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        TSecurityData& r = SecurityData();
        r.CanAddPerson = c.add;
        r.CanEditPerson = c.edit;
        r.CanDeletePerson = c.del;
        // A new form is built for each case after the rights are set, because the test expects the
        // rights in force when the form is created and shown to decide its state.
        TPersonForm form(dm);
        form.show();
        EXPECT_EQ(form.saveButton()->isEnabled(), c.save) << c.name;
        EXPECT_EQ(form.insertButton()->isEnabled(), c.insert) << c.name;
        EXPECT_EQ(form.deleteButton()->isEnabled(), c.del) << c.name;
        QList<QWidget*> fields = {form.description(), form.comments(), form.birthdayBox(), form.deathBox(),
                                  form.groupBox()};
        // Address and phone boxes are fetched by field name, and each must be locked exactly when
        // the case is not editable.
        for (const char* f : {"Address1", "Address2", "City", "State", "Country", "ZipCode", "HomePhone", "WorkPhone",
                              "CellPhone", "Email", "WebPage"})
            fields << form.box(QString::fromLatin1(f));
        for (QWidget* w : fields)
            EXPECT_EQ(locked(w), !c.editable) << c.name << " " << w->metaObject()->className();
        EXPECT_EQ(form.birthdayButton()->isEnabled(), c.editable) << c.name;
        EXPECT_EQ(form.deathButton()->isEnabled(), c.editable) << c.name;
        EXPECT_EQ(form.windowTitle(), "Person");
        EXPECT_EQ(form.property("helpContext").toInt(), 2310);
    }
}

// P took picture A, is one of the people of picture Q and is the default
// photographer. Deleting P takes all three with it, or, when any step
// fails, changes nothing.
TEST_F(PersonEditorTest, DeletingAPersonTakesPhotographerLinksAndDefaultTogether)
{
    // An empty failure string means no trigger; otherwise the trigger makes the database refuse
    // one step of the delete: the picture-people rows or the settings update.
    const struct {
        const char* failure;  // a trigger that refuses one step, or none
        bool deleted;
    } cases[] = {
        {"", true},
        {"CREATE TRIGGER refuse BEFORE DELETE ON PicturePeople BEGIN SELECT RAISE(ABORT, 'refused'); END", false},
        {"CREATE TRIGGER refuse BEFORE UPDATE ON Settings BEGIN SELECT RAISE(ABORT, 'refused'); END", false},
    };
    for (const auto& c : cases) {
        // Each case starts from just two persons, Kept and P. The refresh lets the person table
        // see the raw deletes.
        sql("DELETE FROM Person");
        sql("DELETE FROM PictureInfo");
        sql("DELETE FROM PicturePeople");
        dm.PersonTable.refresh();
        const qint64 kept = addPerson("Kept");
        const qint64 p = addPerson("P");
        const QString id = QString::number(p);
        // Picture 1 was taken by P and picture 2 by Kept, and picture 2 links both persons, so the
        // delete has to touch only P's rows.
        sql("INSERT INTO PictureInfo (PictureID, PhotograherID) VALUES (1, " + id + "), (2, " + QString::number(kept)
            + ")");
        sql("INSERT INTO PicturePeople (PictureID, PersonID) VALUES (2, " + id + "), (2, " + QString::number(kept)
            + ")");
        sql("UPDATE Settings SET DefaultPhotographerID = " + id);
        // The in-memory default is set as well, because it is checked separately from the stored
        // Settings value after the delete.
        kv::data::SystemInfo().DefaultPhotographerID = p;
        if (*c.failure)
            sql(QString::fromUtf8(c.failure));

        TPersonForm form(dm);
        ASSERT_TRUE(dm.PersonTable.locate("PersonID", p));
        // Answers the confirmation that DeleteBtnClick asks before deleting.
        messages.addAnswer(MessageAnswer::Yes);
        if (c.deleted)
            form.DeleteBtnClick();
        else
            EXPECT_ANY_THROW(form.DeleteBtnClick()) << c.failure;
        // Dropped before the checks so the next case starts without a refusing trigger.
        sql("DROP TRIGGER IF EXISTS refuse");

        EXPECT_EQ(messages.texts().first(), "Are you sure you want to delete this Person?");
        EXPECT_EQ(messages.messages().first().kind, MessageKind::DestructiveQuestion);
        messages.clear();
        // -1 is the fallback passed to valueInteger below. After a delete, the photographer and
        // default columns must therefore hold no usable ID; after a refusal they still hold p.
        const qint64 left = c.deleted ? -1 : p;
        EXPECT_EQ(stored("SELECT COUNT(*) FROM Person WHERE PersonID = " + id).toInt(), c.deleted ? 0 : 1) << c.failure;
        EXPECT_EQ(kv::data::valueInteger(stored("SELECT PhotograherID FROM PictureInfo WHERE PictureID = 1"), -1), left)
            << c.failure;
        EXPECT_EQ(stored("SELECT COUNT(*) FROM PicturePeople WHERE PersonID = " + id).toInt(), c.deleted ? 0 : 1)
            << c.failure;
        EXPECT_EQ(kv::data::valueInteger(stored("SELECT DefaultPhotographerID FROM Settings"), -1), left) << c.failure;
        EXPECT_EQ(kv::data::SystemInfo().DefaultPhotographerID, left) << c.failure;
        // The other person's picture and link stay.
        EXPECT_EQ(stored("SELECT PhotograherID FROM PictureInfo WHERE PictureID = 2").toLongLong(), kept);
        EXPECT_EQ(stored("SELECT COUNT(*) FROM PicturePeople WHERE PersonID = " + QString::number(kept)).toInt(), 1);
        // Kept alone remains after a delete; both Kept and P remain after a refusal.
        EXPECT_EQ(dm.PersonTable.recordCount(), c.deleted ? 1 : 2) << c.failure;
    }
}

TEST_F(PersonEditorTest, AgeFollowsEitherDateAndTheRow)
{
    const QDate today = QDate::currentDate();
    // Forty days past the tenth birthday keeps the age at 10 and away from the day it turns over.
    // The expected text is the age, two spaces, and then "Deceased" or nothing.
    const QDate birth = today.addYears(-10).addDays(-40);
    const qint64 born = addPerson("Born", {{"Birthdate", birth}});
    const qint64 unborn = addPerson("No birthday");
    TPersonForm form(dm);
    form.show();
    kv::data::Table& t = dm.PersonTable;
    // Steps run in order on one row. The edit opened by the third step stays open through the
    // death-date changes until the cancel in the last step.
    const struct {
        const char* step;
        std::function<void()> act;
        bool shown;
        QString text;
    } steps[] = {
        {"a person without a birthday", [&] { t.locate("PersonID", unborn); }, false, ""},
        {"moving to a person ten years old", [&] { t.locate("PersonID", born); }, true, "10  "},
        {"death yesterday",
         [&] {
             t.edit();
             t.setFieldValue("DeathDate", today.addDays(-1));
         },
         true, "10  Deceased"},
        {"death tomorrow: not yet deceased", [&] { t.setFieldValue("DeathDate", today.addDays(1)); }, true, "10  "},
        {"death yesterday again", [&] { t.setFieldValue("DeathDate", today.addDays(-1)); }, true, "10  Deceased"},
        {"the date of death cleared in its box",
         [&] {
             // The date is cleared through the box itself, to check that an emptied date box
             // writes Null back to DeathDate.
             form.deathBox()->setFocus();
             form.deathBox()->selectAll();
             QTest::keyClick(form.deathBox(), Qt::Key_Backspace);
         },
         true, "10  "},
        {"the birthday cleared", [&] { t.setFieldValue("Birthdate", QVariant()); }, false, ""},
        {"cancelled: the stored birthday again", [&] { t.cancel(); }, true, "10  "},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(!form.ageLabel()->isHidden(), s.shown) << s.step;
        EXPECT_EQ(!form.ageText()->isHidden(), s.shown) << s.step;
        EXPECT_EQ(form.ageText()->text(), s.text) << s.step;
    }
    EXPECT_TRUE(t.isNull("DeathDate"));
}

TEST_F(PersonEditorTest, MasksStoreTheirLiteralsAndAnUntouchedBoxStaysNull)
{
    // Typed characters go into the mask and the value is stored with its literals. Five digits are
    // enough for a zip and store as "12345-". Letters typed into a phone box are skipped, so
    // "55a5x1234567" still fills as 5551234567.
    const struct {
        const char* field;
        const char* typed;
        const char* stored;
    } cases[] = {
        {"ZipCode", "123456789", "12345-6789"},
        {"ZipCode", "12345", "12345-"},
        {"HomePhone", "5551234567", "(555) 123-4567"},
        {"CellPhone", "55a5x1234567", "(555) 123-4567"},  // letters are refused by the mask
    };
    TPersonForm form(dm);
    form.show();
    for (const auto& c : cases) {
        // The test relies on the freshly posted person being the row the form shows when typing
        // starts.
        const qint64 id = addPerson(QString::fromUtf8(c.field) + QString(" ") + QString::fromUtf8(c.typed));
        QLineEdit* box = form.box(QString::fromUtf8(c.field));
        box->setFocus();
        // The cursor goes to the start so the typed digits fill the mask from its first position.
        box->home(false);
        QTest::keyClicks(box, QString::fromUtf8(c.typed));
        form.SaveBtnClick();
        const QString where = " FROM Person WHERE PersonID = " + QString::number(id);
        EXPECT_EQ(stored("SELECT " + (QString::fromUtf8(c.field)) + where).toString(), QString::fromUtf8(c.stored))
            << c.typed;
        // The other masked boxes were never touched and must stay Null rather than storing their
        // empty literals.
        for (const char* other : {"ZipCode", "HomePhone", "WorkPhone", "CellPhone"}) {
            if ((QString::fromUtf8(other)) != QString::fromUtf8(c.field)) {
                EXPECT_TRUE(stored("SELECT " + (QString::fromUtf8(other)) + where).isNull())
                    << other << " after " << c.typed;
            }
        }
    }
    // A box typed in and emptied again stores Null, not its literals.
    addPerson("Emptied");
    QLineEdit* zip = form.box("ZipCode");
    zip->setFocus();
    zip->home(false);
    QTest::keyClicks(zip, "12345");
    // Typing writes into the field before any save, so the table already holds the zip with its
    // literal.
    EXPECT_EQ(readText(dm.PersonTable, "ZipCode"), "12345-");
    zip->selectAll();
    QTest::keyClick(zip, Qt::Key_Backspace);
    EXPECT_TRUE(dm.PersonTable.isNull("ZipCode"));
}

// A number cut short is never stored: saving, inserting and closing are
// refused with a message that shows the box, until it is completed or
// cleared.
TEST_F(PersonEditorTest, AValueThatDoesNotFillItsMaskIsRefusedWithAMessage)
{
    const qint64 id = addPerson("Ann", {{"HomePhone", "(555) 123-4567"}});
    TPersonForm form(dm);
    form.show();
    ASSERT_TRUE(dm.PersonTable.locate("PersonID", id));
    QLineEdit* phone = form.box("HomePhone");
    phone->setFocus();
    phone->end(false);
    // Three backspaces from the end remove the digits 5, 6 and 7, leaving "(555) 123-4___".
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(phone, Qt::Key_Backspace);  // "(555) 123-4___"
    const QString stored = "SELECT HomePhone FROM Person WHERE PersonID = " + QString::number(id);
    // Each refused action is started from the first tab, so finding the phone tab shown afterwards
    // proves the form itself switched to it. The database and the table field must both still hold
    // the old number, meaning neither a post nor a field write took place.
    const auto refused = [&](const char* action, const std::function<void()>& act) {
        SCOPED_TRACE(action);
        messages.clear();
        form.tabs()->setCurrentIndex(0);
        act();
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_EQ(messages.messages().first().kind, MessageKind::Error);
        EXPECT_EQ(messages.texts().first(),
                  "Invalid Input Value: (555) 123-4___ Is Not Complete. Please Enter Every Required Character, Or "
                  "Clear It.");
        EXPECT_EQ(form.tabs()->currentWidget(), phone->parentWidget());  // the Phone tab is shown
        EXPECT_EQ(this->stored(stored).toString(), "(555) 123-4567");
        EXPECT_EQ(readText(dm.PersonTable, "HomePhone"), "(555) 123-4567");
    };
    refused("Save", [&] { form.SaveBtnClick(); });
    refused("Insert", [&] { form.InsertBtnClick(); });
    // The close is refused and the form stays open, as the check after these calls confirms.
    refused("Close", [&] { EXPECT_FALSE(form.close()); });
    EXPECT_TRUE(form.isVisible());

    phone->setFocus();
    // Position 11 in "(555) 123-4___" is the first blank after the "4", so typing "890" completes
    // the number as (555) 123-4890.
    phone->setCursorPosition(11);
    QTest::keyClicks(phone, "890");
    messages.clear();
    form.SaveBtnClick();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
    EXPECT_EQ(this->stored(stored).toString(), "(555) 123-4890");
}

// Values that came in by import do not fit the masks: they are shown as
// stored and kept when the person is saved again.
TEST_F(PersonEditorTest, ValuesThatDoNotFitTheMaskAreShownAndKeptAsStored)
{
    // Values that the masks cannot hold, stored on a person together with one whose zip does fit.
    const qint64 id = addPerson("Foreign", {{"ZipCode", "SW1A 1AA"}, {"HomePhone", "+33 1 23456789"}});
    addPerson("Local", {{"ZipCode", "12345-6789"}});
    TPersonForm form(dm);
    form.show();
    ASSERT_TRUE(dm.PersonTable.locate("PersonID", id));
    EXPECT_EQ(form.box("ZipCode")->text(), "SW1A 1AA");
    // For a value that does not fit, the box shows it with no input mask at all.
    EXPECT_FALSE(form.box("ZipCode")->inputMask().size());
    EXPECT_EQ(form.box("HomePhone")->text(), "+33 1 23456789");
    // An unrelated edit gives the save something to post, and the unfitting values must pass
    // through it unchanged.
    QTest::keyClicks(form.box("City"), "Paris");
    form.SaveBtnClick();
    EXPECT_EQ(stored("SELECT ZipCode FROM Person WHERE PersonID = " + QString::number(id)).toString(), "SW1A 1AA");
    EXPECT_EQ(stored("SELECT HomePhone FROM Person WHERE PersonID = " + QString::number(id)).toString(),
              "+33 1 23456789");
    // The next person's zip fits: the mask is back.
    ASSERT_TRUE(dm.PersonTable.locate("PersonDescription", "Local"));
    // Moving to a row whose zip fits puts the mask back on the box.
    EXPECT_TRUE(form.box("ZipCode")->masked());
    EXPECT_EQ(form.box("ZipCode")->text(), "12345-6789");
}

TEST_F(PersonEditorTest, ClearPreviewThenCloseWithoutSavingKeepsTheDefaultPicture)
{
    QTemporaryDir previews;
    // Previews are enabled with a directory that exists, ending in a separator, for the life of
    // the test.
    kv::data::SystemInfo().PreviewDir = previews.path() + "/";
    kv::data::SystemInfo().ShowPreview = true;
    SecurityData().EnforceRating = true;
    // Picture 7 carries rating 1, which is permitted while ratings are enforced, so its preview is
    // shown and can be cleared.
    dm.PermittedRatings.append(1);
    sql("INSERT INTO PictureInfo (PictureID, RatingID) VALUES (7, 1)");
    const qint64 id = addPerson("Ann", {{"PersonPicture", 7}});
    TPersonForm form(dm);
    form.show();
    EXPECT_FALSE(form.previewImage()->isHidden());
    EXPECT_TRUE(form.noPreviewLabel()->isHidden());
    ASSERT_TRUE(form.clearPreviewButton()->isEnabled());

    // Answers the clear-picture question with Yes.
    messages.addAnswer(MessageAnswer::Yes);
    form.ClearPreviewBtnClick();
    // Clearing only puts the row into edit with a Null picture and swaps the image for the
    // no-preview label; nothing is posted.
    EXPECT_EQ(dm.PersonTable.state(), DataSet::State::Edit);
    EXPECT_TRUE(dm.PersonTable.isNull("PersonPicture"));
    EXPECT_TRUE(form.previewImage()->isHidden());
    EXPECT_FALSE(form.noPreviewLabel()->isHidden());
    EXPECT_FALSE(form.clearPreviewButton()->isEnabled());

    // Answers the save question at reject with No, so the edit is cancelled and picture 7 is back
    // in both the database and the table.
    messages.addAnswer(MessageAnswer::No);
    form.reject();
    EXPECT_EQ(messages.texts(),
              QStringList({"Are you sure you want to clear this picture?", "Changes Not Saved, Save Changes?"}));
    EXPECT_EQ(messages.messages().first().kind, MessageKind::DestructiveQuestion);
    EXPECT_EQ(dm.PersonPictureOf(id), 7);
    EXPECT_EQ(readInteger(dm.PersonTable, "PersonPicture"), 7);
    // The picked ID and description are still set from the current row when the form is rejected.
    EXPECT_EQ(form.PickedID, id);
    EXPECT_EQ(form.PickedDescription, "Ann");
}

TEST_F(PersonEditorTest, ThePreviewShowsOnlyPicturesTheUserMaySee)
{
    QTemporaryDir previews;
    kv::data::SystemInfo().PreviewDir = previews.path() + "/";
    kv::data::SystemInfo().ShowPreview = true;
    SecurityData().EnforceRating = true;
    dm.PermittedRatings.append(1);
    sql("INSERT INTO PictureInfo (PictureID, RatingID) VALUES (1, 1), (2, 2)");
    QList<qint64> opened;
    // The preview window is replaced by a recorder of the picture IDs it is asked to open. It is
    // reset after the loop so no later code calls into the captured local list.
    personPreviewWindow() = [&opened](kv::data::TProgramDataForm&, qint64 picture, QWidget*) { opened << picture; };
    const struct {
        const char* name;
        QVariant picture;
        bool shown;
        bool showPreview;
        bool clearPreview;
    } cases[] = {
        {"a picture of a permitted rating", 1, true, true, true},
        {"a picture of a forbidden rating", 2, false, false, false},
        {"a picture that was deleted", 99, false, false, true},
        {"no default picture", QVariant(), false, false, false},
    };
    for (const auto& c : cases) {
        addPerson(QString::fromUtf8(c.name), {{"PersonPicture", c.picture}});
        TPersonForm form(dm);
        form.show();
        opened.clear();
        EXPECT_EQ(!form.previewImage()->isHidden(), c.shown) << c.name;
        EXPECT_EQ(!form.noPreviewLabel()->isHidden(), !c.shown) << c.name;
        EXPECT_EQ(form.noPreviewLabel()->text(), "No Preview Available");
        EXPECT_EQ(form.showPreviewButton()->isEnabled(), c.showPreview) << c.name;
        EXPECT_EQ(form.clearPreviewButton()->isEnabled(), c.clearPreview) << c.name;
        // Both the button and a double-click on the image try to open the preview, so an enabled
        // preview is expected twice and a disabled one never.
        form.ShowPreviewBtnClick();
        QTest::mouseDClick(form.previewImage(), Qt::LeftButton);
        // Compared as std::vector: Qt 6.4 compares two empty lists with a null memcmp.
        const std::vector<qint64> expected = c.showPreview
                                                 ? std::vector<qint64>{c.picture.toLongLong(), c.picture.toLongLong()}
                                                 : std::vector<qint64>{};
        EXPECT_EQ(std::vector<qint64>(opened.begin(), opened.end()), expected) << c.name;
        // No case may raise a message, including the forbidden and deleted pictures.
        EXPECT_TRUE(messages.messages().isEmpty()) << c.name;
    }
    personPreviewWindow() = nullptr;
}

TEST_F(PersonEditorTest, WebAndMailButtonsFollowTheirBoxesAndOpenOnlyWhatTheySay)
{
    RecordingLauncher launcher;
    addPerson("Ann");
    TPersonForm form(dm);
    form.show();
    EXPECT_FALSE(form.webPageButton()->isEnabled());
    EXPECT_FALSE(form.emailButton()->isEnabled());
    // One character is enough to enable the button, and emptying the box disables it again.
    QTest::keyClicks(form.box("WebPage"), "j");
    EXPECT_TRUE(form.webPageButton()->isEnabled());
    QTest::keyClick(form.box("WebPage"), Qt::Key_Backspace);
    EXPECT_FALSE(form.webPageButton()->isEnabled());

    const struct {
        const char* typed;
        const char* scheme;
    } pages[] = {{"javascript:x", "http"}, {"file:///etc/passwd", "http"}, {"https://example.com/a?b=c", "https"}};
    for (const auto& p : pages) {
        form.box("WebPage")->clear();
        QTest::keyClicks(form.box("WebPage"), QString::fromUtf8(p.typed));
        launcher.urls.clear();
        form.WebPageBtnClick();
        // Opened as a web address, or not at all.
        for (const QUrl& url : launcher.urls)
            EXPECT_EQ(url.scheme(), QString::fromUtf8(p.scheme)) << p.typed;
    }

    // The address holds a space and text that looks like a query. The whole typed text must end up
    // as the mailto path with no query, so it cannot add cc or body parameters.
    const QString address = "ann b?cc=eve@x.org&body=hi";
    QTest::keyClicks(form.box("Email"), address);
    EXPECT_TRUE(form.emailButton()->isEnabled());
    launcher.urls.clear();
    form.EmailBtnClick();
    ASSERT_EQ(launcher.urls.size(), 1);
    const QUrl mail = launcher.urls.first();
    EXPECT_EQ(mail.scheme(), "mailto");
    EXPECT_EQ(mail.path(QUrl::FullyDecoded), address);
    EXPECT_FALSE(mail.hasQuery());
}

TEST_F(PersonEditorTest, CalendarButtonsSetTheDateWithTheRightOnly)
{
    kv::data::SystemInfo().CalDirectory = "/no/pictures";
    addPerson("Ann", {{"Birthdate", QDate(1970, 5, 6)}});
    QDate started;
    QString directory;
    // Stands in for the modal calendar: it records the starting date and picture directory, picks
    // 1999-12-31 and accepts.
    ModalHandlerScope calendar([&](QObject& window) {
        auto& c = dynamic_cast<kv::common::TCalendarForm&>(window);
        started = c.date();
        directory = c.PictureDirectory();
        c.setDate(QDate(1999, 12, 31));
        return int(QDialog::Accepted);
    });
    TPersonForm form(dm);
    form.BirthdayCalendarClick();
    EXPECT_EQ(started, QDate(1970, 5, 6));
    // Only the prefix is checked; the form may add to the configured directory.
    EXPECT_TRUE(directory.startsWith("/no/pictures"));
    EXPECT_EQ(dm.PersonTable.state(), DataSet::State::Edit);
    EXPECT_EQ(kv::data::valueDate(dm.PersonTable.fieldValue("Birthdate")), QDate(1999, 12, 31));
    form.DeathCalendarClick();  // no date yet: the calendar starts today
    EXPECT_EQ(started, QDate::currentDate());
    EXPECT_EQ(kv::data::valueDate(dm.PersonTable.fieldValue("DeathDate")), QDate(1999, 12, 31));
    // Cancel returns the row to browse with the 1970 birthday, the starting point for the check
    // without rights.
    dm.PersonTable.cancel();

    // Without add or edit rights, the calendar button leaves the row in browse and the birthday
    // unchanged.
    SecurityData().CanAddPerson = SecurityData().CanEditPerson = false;
    form.BirthdayCalendarClick();
    EXPECT_EQ(dm.PersonTable.state(), DataSet::State::Browse);
    EXPECT_EQ(kv::data::valueDate(dm.PersonTable.fieldValue("Birthdate")), QDate(1970, 5, 6));
}

TEST_F(PersonEditorTest, GroupButtonAndPickingAPerson)
{
    const qint64 family = addGroup("Family");
    const qint64 friends = addGroup("Friends");
    const qint64 ann = addPerson("Ann");
    TPersonForm form(dm);
    qint64 chosen = friends;  // the group the user closes the group editor on
    // Stands in for the group editor: the group table's current row on return is the group offered
    // to the user.
    ModalHandlerScope pick([&](QObject&) {
        dm.PersonGroupTable.locate("PersonGroupID", chosen);
        return 0;
    });
    // Answers the use-this-group question with Yes.
    messages.addAnswer(MessageAnswer::Yes);
    form.GroupBtnClick();
    EXPECT_EQ(messages.texts(), QStringList({"Do you want to use Friends for the Group?"}));
    EXPECT_EQ(readInteger(dm.PersonTable, "GroupType"), friends);
    // Saved so the combo box shows the posted group.
    form.SaveBtnClick();
    EXPECT_EQ(form.groupBox()->currentText(), "Friends");

    // Without the right nothing is asked or set.
    messages.clear();
    SecurityData().CanAddPerson = SecurityData().CanEditPerson = false;
    // A different group is current this time, so any change to GroupType would show that a pick
    // happened.
    chosen = family;
    form.GroupBtnClick();
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_EQ(readInteger(dm.PersonTable, "GroupType"), friends);

    // Other windows pick a photographer through the person editor.
    EXPECT_TRUE(dm.PictureInfoTable.insert());
    ModalHandlerScope person([&](QObject& window) {
        EXPECT_NE(dynamic_cast<TPersonForm*>(&window), nullptr);
        dm.PersonTable.locate("PersonID", ann);
        return 0;
    });
    messages.addAnswer(MessageAnswer::Yes);
    // The "%s%" in the question is replaced by the picked person's description, and the result has
    // a value when a person was picked and accepted.
    ASSERT_TRUE(PickIntoField(dm, EditorKind::Person, dm.PictureInfoTable, "PhotograherID", true,
                              "Do you want to use %s% for the Photographer?")
                    .has_value());
    EXPECT_EQ(messages.texts().last(), "Do you want to use Ann for the Photographer?");
    EXPECT_EQ(readInteger(dm.PictureInfoTable, "PhotograherID"), ann);
    dm.PictureInfoTable.cancel();
}

// No persons are added, so the export must report an error and write no file even though the
// export form is fully filled in and run. The import form is only inspected and then rejected.
TEST_F(PersonEditorTest, ExportWithoutRowsSaysSoAndBothWindowsOfferDateFormats)
{
    QTemporaryDir dir;
    bool exportDates = false;
    bool importDates = false;
    ModalHandlerScope windows([&](QObject& window) {
        if (auto* e = dynamic_cast<TExportForm*>(&window)) {
            exportDates = e->DateFormatCombo->isEnabled();
            e->AddAllButton->click();
            e->DateFormatCombo->setCurrentText("MM-DD-YYYY");
            e->ExportFormatCombo->setCurrentText("ASCII Coma Delimited");
            e->FileNameEdit->setText(dir.filePath("people.csv"));
            e->ExportButton->click();
            return e->result();
        }
        auto& i = dynamic_cast<TImportForm&>(window);
        importDates = i.DateFormatCombo->isEnabled();
        return int(QDialog::Rejected);
    });
    TPersonForm form(dm);
    form.ExportBtnClick();
    EXPECT_EQ(messages.texts(), QStringList({"Error: No Records Found To Export!"}));
    EXPECT_EQ(messages.messages().first().kind, MessageKind::Error);
    EXPECT_FALSE(QFile::exists(dir.filePath("people.csv")));
    form.ImportBtnClick();
    EXPECT_TRUE(exportDates);
    EXPECT_TRUE(importDates);
}

// Names with quotes, commas and letters outside ASCII go out and come back
// as they were; the group goes out as its description, which the import
// (reading "Group" as an ID) refuses without storing anything.
TEST_F(PersonEditorTest, ExportAndImportRoundTrip)
{
    const qint64 family = addGroup("Family");
    const QStringList names = {"Zoë \"Zed\" O'Brien, Jr.", "Łukasz Żółw", "Ann"};
    for (const QString& n : names)
        addPerson(n, {{"Birthdate", QDate(1970, 2, 3)}, {"GroupType", family}, {"ZipCode", "12345-6789"}});
    QTemporaryDir dir;
    const QString file = dir.filePath("people.csv");
    const QStringList exported = {"Name", "Birthday", "Zip Code", "Group"};
    ModalHandlerScope exporting([&](QObject& window) {
        auto& e = dynamic_cast<TExportForm&>(window);
        for (const QString& label : exported)
            e.ChooseLabel(label);
        e.ExportFormatCombo->setCurrentText("ASCII Coma Delimited");
        e.DateFormatCombo->setCurrentText("YYYY-MM-DD");
        e.FileNameEdit->setText(file);
        e.ExportButton->click();
        return e.result();
    });
    TPersonForm form(dm);
    form.ExportBtnClick();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << messages.texts().join("|").toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    f.close();
    // Text fields go out quoted and the group goes out as its unquoted description. The date
    // appears as 1970/02/03 even though YYYY-MM-DD was chosen.
    EXPECT_TRUE(text.contains("\"Łukasz Żółw\",\"1970/02/03\",\"12345-6789\",Family")) << text.toStdString();

    // Each pair places a file column onto a field row of the import form. The handler scope lives
    // only for this call.
    const auto importColumns = [&](const QList<std::pair<int, int>>& placed) {
        ModalHandlerScope importing([&](QObject& window) {
            auto& i = dynamic_cast<TImportForm&>(window);
            i.FileNameEdit->setText(file);
            i.ImportFormatCombo->setCurrentText("ASCII Coma Delimited");
            i.DateFormatCombo->setCurrentText("YYYY-MM-DD");
            for (const auto& [row, column] : placed)
                i.PlaceColumn(row, column);
            i.ImportButton->click();
            return i.result();
        });
        form.ImportBtnClick();
    };
    // Rows gone, then read back: name, birthday and zip (field rows 0, 1, 9).
    sql("DELETE FROM Person");
    dm.PersonTable.refresh();
    messages.clear();
    // The name, birthday and zip come from columns 1, 2 and 3 of the file.
    importColumns({{0, 1}, {1, 2}, {9, 3}});
    EXPECT_EQ(dm.PersonTable.recordCount(), 3) << messages.texts().join("|").toStdString();
    for (const QString& n : names) {
        ASSERT_TRUE(dm.PersonTable.locate("PersonDescription", n)) << n.toStdString();
        EXPECT_EQ(kv::data::valueDate(dm.PersonTable.fieldValue("Birthdate")), QDate(1970, 2, 3));
        EXPECT_EQ(readText(dm.PersonTable, "ZipCode"), "12345-6789");
        EXPECT_TRUE(dm.PersonTable.isNull("GroupType"));
    }

    // The group column placed: the import stops and stores nothing.
    messages.clear();
    // Only the name and the group, from column 4, are placed. The unchanged count of three shows
    // that no partial rows were added.
    importColumns({{0, 1}, {2, 4}});
    ASSERT_FALSE(messages.texts().isEmpty());
    EXPECT_TRUE(messages.texts().last().contains("Nothing Has Been Imported."))
        << messages.texts().last().toStdString();
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Person WHERE GroupType IS NOT NULL").toInt(), 0);
    EXPECT_EQ(dm.PersonTable.recordCount(), 3);
}

// With KV_SCREENSHOT_DIR set, saves a picture of the person editor as a
// user sees it.
TEST_F(PersonEditorTest, PersonEditorScreenshot)
{
    // Two persons share a group so the grid has rows to show; the checks hold whether or not
    // screenshots are taken.
    const qint64 family = addGroup("Family");
    addPerson("Ann Smith", {{"Birthdate", QDate(1961, 4, 12)}, {"GroupType", family}, {"HomePhone", "(555) 123-4567"}});
    addPerson("Bob Jones", {{"GroupType", family}});
    TPersonForm form(dm);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.grid()->model()->rowCount(), 2);
    // Column 2 of the grid must be headed "Group".
    EXPECT_EQ(form.grid()->model()->headerData(2, Qt::Horizontal).toString(), "Group");
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        // One picture per tab, named by its index, with events processed so each tab is drawn
        // before it is grabbed.
        for (int tab = 0; tab < form.tabs()->count(); ++tab) {
            form.tabs()->setCurrentIndex(tab);
            QApplication::processEvents();
            EXPECT_TRUE(form.grab().save(QString("%1/person-editor-%2.png").arg(dir).arg(tab)));
        }
    }
}
