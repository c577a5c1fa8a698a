// Data-aware controls against a real catalogue: they show the current row,
// follow the table, and write what the user types into the edited row.
#include "TestApplication.h"
#include "support/TempCatalogue.h"

#include "common/ui/DataControls.h"
#include "common/MessageService.h"
#include "data/FieldValue.h"

#include <QApplication>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv::common;
using namespace kv::data;

namespace {

// Inserts one row, sets each listed field by name and posts it. If the post fails, the ASSERT
// returns only from this helper, so the calling test carries on with whatever rows were stored.
void addRow(Table& t, std::initializer_list<std::pair<const char*, QVariant>> values)
{
    EXPECT_TRUE(t.insert());
    for (const auto& [name, value] : values)
        t.setFieldValue(QString::fromLatin1(name), value);
    ASSERT_TRUE(t.post());
}

// Collects the field's text for every row by moving the table itself. It therefore leaves the
// table past its last row, and any control bound to it follows along; callers move the table again
// before they use a current row.
QStringList walk(Table& t, const QString& field)
{
    QStringList out;
    for (t.first(); !t.eof(); t.next())
        out << readText(t, field);
    return out;
}

// Types into a line edit the way a user does: replaces its text.
void typeInto(QLineEdit& edit, const QString& text)
{
    // Selecting everything first makes the typed keys replace the shown text instead of being
    // inserted at the cursor, so "Zoo" typed over "Attic" leaves just "Zoo".
    edit.selectAll();
    QTest::keyClicks(&edit, text);
}

// Each test gets its own data module on its own catalogue, a log file in a temporary directory and
// scripted messages, so no rows, log or dialog carry over between tests.
class DataControlsTest : public ::testing::Test {
protected:
    DataControlsTest()
    {
        // Qt widgets need a QApplication, so one is made available here before any test body
        // builds a control.
        kv::test::testApplication<QApplication>();
        // logDir is a member and so already exists when the body runs; the log goes under it and
        // goes away with it.
        setLogFile(logDir.filePath(QStringLiteral("Kestrelview.log")));
    }
    // The destructor body runs before the members are destroyed, so logging is pointed away from
    // the file before logDir removes its directory.
    ~DataControlsTest() override { setLogFile(QString()); }

    // What a second workstation sees: a separate table on the catalogue.
    std::unique_ptr<Table> otherView(const char* tableName)
    {
        // A second Table on the same database keeps its own current row. Reading through it checks
        // what reached the catalogue, whatever row dm is on or editing.
        auto t = std::make_unique<Table>(&m.db());
        t->setTableName(QString::fromLatin1(tableName));
        t->open();
        return t;
    }

    void addPlaces(const QStringList& names)
    {
        // Each name becomes one posted Place row; the tests see the rows in PlaceDescription
        // order, not in the order given.
        for (const QString& n : names)
            addRow(dm.PlaceTable, {{"PlaceDescription", n}});
    }

    QTemporaryDir logDir;
    ScriptedMessages messages;  // no message box ever waits for a click
    kv::test::OpenDataModule m;
    // Declared after m, so it binds to a module that is already constructed.
    TProgramDataForm& dm = m.dm;
};

TEST_F(DataControlsTest, EditShowsTheCurrentRowAndFollowsTheTable)
{
    // The rows are inserted as Cellar, Attic, Beach but read back as Attic, Beach, Cellar, so the
    // table runs in PlaceDescription order.
    addPlaces({"Cellar", "Attic", "Beach"});
    DBEdit edit;
    edit.setDataSource(&dm.PlaceSource);
    edit.setDataField(QStringLiteral("PlaceDescription"));
    // The width comes from the PlaceDescription field, 50 characters.
    EXPECT_EQ(edit.maxLength(), 50);

    dm.PlaceTable.first();
    // Only the table is moved, yet the text changes: the edit is refreshed on each move without
    // any call on the control.
    EXPECT_EQ(edit.text(), QStringLiteral("Attic"));
    dm.PlaceTable.next();
    EXPECT_EQ(edit.text(), QStringLiteral("Beach"));
    dm.PlaceTable.last();
    EXPECT_EQ(edit.text(), QStringLiteral("Cellar"));
    ASSERT_TRUE(dm.PlaceTable.locate(QStringLiteral("PlaceDescription"), QStringLiteral("Attic")));
    EXPECT_EQ(edit.text(), QStringLiteral("Attic"));

    // A value set by the program shows at once.
    ASSERT_TRUE(dm.PlaceTable.edit());
    // The table is in Edit state and the value is not posted, yet the control already shows it.
    dm.PlaceTable.setFieldValue(QStringLiteral("PlaceDescription"), QStringLiteral("Loft"));
    EXPECT_EQ(edit.text(), QStringLiteral("Loft"));
    // Cancel drops the unposted "Loft", and the control shows the stored "Attic" again.
    dm.PlaceTable.cancel();
    EXPECT_EQ(edit.text(), QStringLiteral("Attic"));

    dm.PlaceTable.close();
    // A closed table has no row, so the text is empty.
    EXPECT_EQ(edit.text(), QString());
}

// What is typed is what is stored: an Alpha field's box takes its width,
// even before the table has a row; fields of any length are not limited.
TEST_F(DataControlsTest, BoxesTakeNoMoreThanTheirFieldHolds)
{
    // The widths below come from the field definitions alone, because the table has no row yet.
    ASSERT_TRUE(dm.PlaceTable.isEmpty());
    const struct {
        const char* field;
        int maxLength;
    } cases[] = {
        {"PlaceDescription", 50},
        {"PlaceCommentsChar", 250},
        {"PlaceID", 32767},
        {"PlaceComments", 32767},
    };
    // Each field is checked through a bound DBEdit and through LimitToField on a plain QLineEdit.
    // 32767 is the QLineEdit default, so PlaceID and PlaceComments leave the box unlimited.
    for (const auto& c : cases) {
        DBEdit bound;
        bound.setDataSource(&dm.PlaceSource);
        bound.setDataField(QString::fromLatin1(c.field));
        EXPECT_EQ(bound.maxLength(), c.maxLength) << c.field << " bound";
        QLineEdit unbound;
        LimitToField(&unbound, dm.PlaceTable, QString::fromLatin1(c.field));
        EXPECT_EQ(unbound.maxLength(), c.maxLength) << c.field << " unbound";
    }

    DBEdit edit;
    edit.setDataSource(&dm.PlaceSource);
    edit.setDataField(QStringLiteral("PlaceDescription"));
    EXPECT_TRUE(dm.PlaceTable.insert());
    // Sixty characters are typed into a 50-character box during an insert; the box keeps 50, and
    // the posted field holds the same 50.
    QTest::keyClicks(&edit, QString(60, QLatin1Char('x')));
    ASSERT_TRUE(dm.PlaceTable.post());
    EXPECT_EQ(readText(dm.PlaceTable, "PlaceDescription"), edit.text());
    EXPECT_EQ(edit.text().size(), 50);
}

TEST_F(DataControlsTest, TypingEditsTheRowAndPostStoresIt)
{
    addPlaces({"Attic", "Beach"});
    DBEdit edit;
    edit.setDataSource(&dm.PlaceSource);
    edit.setDataField(QStringLiteral("PlaceDescription"));
    dm.PlaceTable.first();
    // The key is kept so the row can be found again from another view after its description
    // changes.
    const qint64 id = readInteger(dm.PlaceTable, QStringLiteral("PlaceID"));

    // Typing alone puts the table in Edit and writes each key through at once, before any post.
    typeInto(edit, QStringLiteral("Zoo"));
    EXPECT_EQ(dm.PlaceTable.state(), DataSet::State::Edit);
    EXPECT_EQ(readText(dm.PlaceTable, QStringLiteral("PlaceDescription")), QStringLiteral("Zoo"));
    // The edit keeps what was typed and where the cursor is.
    EXPECT_EQ(edit.text(), QStringLiteral("Zoo"));
    // With the cursor after "Z", typing "x" gives "Zxoo" and leaves the cursor at 2. Writing each
    // key to the field therefore neither resets the box's text nor moves its cursor.
    edit.setCursorPosition(1);
    QTest::keyClick(&edit, Qt::Key_X);
    EXPECT_EQ(readText(dm.PlaceTable, QStringLiteral("PlaceDescription")), QStringLiteral("Zxoo"));
    EXPECT_EQ(edit.cursorPosition(), 2);
    // Backspace removes the "x", leaving "Zoo" to be posted.
    QTest::keyClick(&edit, Qt::Key_Backspace);

    ASSERT_TRUE(dm.PlaceTable.post());
    // Attic was renamed Zoo, so in PlaceDescription order Beach now comes first.
    EXPECT_EQ(walk(dm.PlaceTable, QStringLiteral("PlaceDescription")), QStringList({"Beach", "Zoo"}));
    auto other = otherView("Place");
    ASSERT_TRUE(other->locate(QStringLiteral("PlaceID"), id));
    EXPECT_EQ(readText(*other, QStringLiteral("PlaceDescription")), QStringLiteral("Zoo"));

    // Cancel brings the stored value back into the control.
    dm.PlaceTable.first();
    // Beach is the first row now. After typing over it, cancel puts "Beach" back in the box and
    // raises no message.
    typeInto(edit, QStringLiteral("Nowhere"));
    dm.PlaceTable.cancel();
    EXPECT_EQ(edit.text(), QStringLiteral("Beach"));
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(DataControlsTest, TypingIsUndoneWhereTheRowCannotChange)
{
    // A read-only table and an empty one take nothing, silently.
    addPlaces({"Attic"});
    // A second Table on Place with setReadOnly, so typing has no row it may change.
    Table readOnly(&m.db());
    readOnly.setTableName(QStringLiteral("Place"));
    readOnly.setReadOnly(true);
    readOnly.open();
    DataSource readOnlySource;
    readOnlySource.setDataSet(&readOnly);

    DBEdit edit;
    edit.setDataSource(&readOnlySource);
    edit.setDataField(QStringLiteral("PlaceDescription"));
    // The edit cannot start here, so the text returns to "Attic" and the table stays in Browse.
    typeInto(edit, QStringLiteral("Zoo"));
    EXPECT_EQ(edit.text(), QStringLiteral("Attic"));
    EXPECT_EQ(readOnly.state(), DataSet::State::Browse);

    // AlbumTable has no row in this test, so there is nothing to edit and the typed text is
    // dropped.
    DBEdit empty;
    empty.setDataSource(&dm.AlbumSource);
    empty.setDataField(QStringLiteral("AlbumDescription"));
    typeInto(empty, QStringLiteral("Summer"));
    EXPECT_EQ(empty.text(), QString());
    EXPECT_EQ(dm.AlbumTable.state(), DataSet::State::Browse);
    EXPECT_TRUE(messages.messages().isEmpty());

    // An engine error is shown, and the control shows the row again.
    dm.PlaceTable.first();
    DBEdit place;
    place.setDataSource(&dm.PlaceSource);
    place.setDataField(QStringLiteral("PlaceDescription"));
    // The other view deletes Attic, the only Place row, while dm.PlaceTable still stands on it.
    auto other = otherView("Place");
    other->first();
    ASSERT_TRUE(other->deleteRecord());
    // One key tries to edit the deleted row. The engine refuses, exactly one Error message names
    // the deletion, and the box shows "Attic" again instead of the typed key.
    QTest::keyClick(&place, Qt::Key_Z);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].kind, MessageKind::Error);
    EXPECT_TRUE(messages.messages()[0].text.contains(QStringLiteral("deleted by another user")));
    EXPECT_EQ(place.text(), QStringLiteral("Attic"));
}

TEST_F(DataControlsTest, DatesShowAsMonthDayYearAndAreStoredAsDates)
{
    // The date is given as ISO text, and the box shows it in the program's month/day/year form.
    addRow(dm.PictureInfoTable, {{"PictureDescription", "Fireworks"}, {"DateTaken", "2021-07-04"}});
    DBEdit edit;
    edit.setDataSource(&dm.PictureInfoSource);
    edit.setDataField(QStringLiteral("DateTaken"));
    EXPECT_EQ(edit.text(), QStringLiteral("07/04/2021"));

    // Typing in that form stores a date, which reads back as "2020-12-25"; after the post the box
    // still shows month/day/year.
    typeInto(edit, QStringLiteral("12/25/2020"));
    EXPECT_EQ(readText(dm.PictureInfoTable, QStringLiteral("DateTaken")), QStringLiteral("2020-12-25"));
    ASSERT_TRUE(dm.PictureInfoTable.post());
    EXPECT_EQ(edit.text(), QStringLiteral("12/25/2020"));
}

TEST_F(DataControlsTest, MemoAndCheckBoxFollowAndWrite)
{
    // CD sets ShowFileName and a comment. Slide sets neither, so both are null on that row.
    addRow(dm.MediaTypeTable, {{"MediaTypeDescription", "CD"}, {"ShowFileName", true}, {"MediaTypeComments", "Disc"}});
    addRow(dm.MediaTypeTable, {{"MediaTypeDescription", "Slide"}, {"ShowSlide", true}});
    DBMemo memo;
    memo.setDataSource(&dm.MeditaTypeSource);
    memo.setDataField(QStringLiteral("MediaTypeComments"));
    DBCheckBox check(QStringLiteral("Show File Name"));
    check.setDataSource(&dm.MeditaTypeSource);
    check.setDataField(QStringLiteral("ShowFileName"));

    // CD comes before Slide, so first() shows CD's comment and a checked box.
    dm.MediaTypeTable.first();
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("Disc"));
    EXPECT_TRUE(check.isChecked());
    dm.MediaTypeTable.next();
    EXPECT_EQ(memo.toPlainText(), QString());
    EXPECT_FALSE(check.isChecked());  // Null reads as unchecked
    // Showing a row is not editing it.
    EXPECT_EQ(dm.MediaTypeTable.state(), DataSet::State::Browse);

    // On Slide, the click sets ShowFileName and begins the edit. The memo then gets the focus, and
    // typing into it changes the same edited row, so one post stores both values.
    check.click();
    memo.setFocus();
    QTest::keyClicks(&memo, QStringLiteral("Mounted"));
    EXPECT_EQ(dm.MediaTypeTable.state(), DataSet::State::Edit);
    EXPECT_TRUE(readBool(dm.MediaTypeTable, QStringLiteral("ShowFileName")));
    EXPECT_EQ(readText(dm.MediaTypeTable, QStringLiteral("MediaTypeComments")), QStringLiteral("Mounted"));
    ASSERT_TRUE(dm.MediaTypeTable.post());

    // The other view finds Slide with both values, which shows that the single post wrote both
    // fields.
    auto other = otherView("MediaType");
    ASSERT_TRUE(other->locate(QStringLiteral("MediaTypeDescription"), QStringLiteral("Slide")));
    EXPECT_TRUE(readBool(*other, QStringLiteral("ShowFileName")));
    EXPECT_EQ(readText(*other, QStringLiteral("MediaTypeComments")), QStringLiteral("Mounted"));
}

TEST_F(DataControlsTest, RadioGroupWritesTheValueOfTheCheckedItem)
{
    // SettingsTable already has a row here; ShowBackground is set to 1 and posted before the group
    // is built.
    dm.SettingsTable.first();
    ASSERT_TRUE(dm.SettingsTable.edit());
    dm.SettingsTable.setFieldValue(QStringLiteral("ShowBackground"), 1);
    ASSERT_TRUE(dm.SettingsTable.post());

    DBRadioGroup group;
    // Item texts and their stored values are given in matching order: Black is 0, Picture 1,
    // Colour 2.
    group.setItems({QStringLiteral("Black"), QStringLiteral("Picture"), QStringLiteral("Colour")}, {0, 1, 2});
    group.setDataSource(&dm.SettingsSource);
    group.setDataField(QStringLiteral("ShowBackground"));
    // The stored 1 is Picture's value, so Picture, index 1, is checked.
    EXPECT_EQ(group.itemIndex(), 1);

    // Clicking Colour writes its value 2 into the row, which stays in Edit until the post.
    group.button(2)->click();
    EXPECT_EQ(readInteger(dm.SettingsTable, QStringLiteral("ShowBackground")), 2);
    ASSERT_TRUE(dm.SettingsTable.post());
    EXPECT_EQ(group.itemIndex(), 2);

    // Read-only: a click changes neither the choice nor the field.
    group.setReadOnly(true);
    // With the group read-only, the click on Black leaves Colour checked and no edit begins.
    group.button(0)->click();
    EXPECT_EQ(group.itemIndex(), 2);
    EXPECT_EQ(dm.SettingsTable.state(), DataSet::State::Browse);

    // A value outside the items checks none.
    ASSERT_TRUE(dm.SettingsTable.edit());
    // 7 is no item's value, so no button is checked; cancel restores the stored 2.
    dm.SettingsTable.setFieldValue(QStringLiteral("ShowBackground"), 7);
    EXPECT_EQ(group.itemIndex(), -1);
    dm.SettingsTable.cancel();
    EXPECT_EQ(group.itemIndex(), 2);
}

TEST_F(DataControlsTest, LookupComboListsTheListRowsAndWritesTheKey)
{
    for (const char* g : {"Work", "Family", "Friends"})
        addRow(dm.PersonGroupTable, {{"PersonGroupDescription", g}});
    // The keys are read back from the posted rows instead of being assumed.
    ASSERT_TRUE(dm.PersonGroupTable.locate(QStringLiteral("PersonGroupDescription"), QStringLiteral("Friends")));
    const qint64 friends = readInteger(dm.PersonGroupTable, QStringLiteral("PersonGroupID"));
    ASSERT_TRUE(dm.PersonGroupTable.locate(QStringLiteral("PersonGroupDescription"), QStringLiteral("Work")));
    const qint64 work = readInteger(dm.PersonGroupTable, QStringLiteral("PersonGroupID"));
    // Ann's GroupType holds the key of Friends, given as a double; Bob gets no group at all.
    addRow(dm.PersonTable, {{"PersonDescription", "Ann"}, {"GroupType", static_cast<double>(friends)}});
    addRow(dm.PersonTable, {{"PersonDescription", "Bob"}});

    // Reading the list neither moves the list table nor tells its controls.
    ASSERT_TRUE(dm.PersonGroupTable.locate(QStringLiteral("PersonGroupDescription"), QStringLiteral("Family")));
    // The spy counts every move of the list source from here on.
    QSignalSpy listMoves(&dm.PersonGroupSource, &DataSource::recordChanged);
    DBLookupComboBox combo;
    combo.setListSource(&dm.PersonGroupSource);
    combo.setKeyField(QStringLiteral("PersonGroupID"));
    combo.setListField(QStringLiteral("PersonGroupDescription"));
    combo.setDataSource(&dm.PersonSource);
    combo.setDataField(QStringLiteral("GroupType"));
    // Building and filling the combo emits no recordChanged and leaves the list table on Family.
    EXPECT_EQ(listMoves.count(), 0);
    EXPECT_EQ(readText(dm.PersonGroupTable, QStringLiteral("PersonGroupDescription")), QStringLiteral("Family"));

    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    // The items are listed in PersonGroupDescription order, not in the order they were added.
    EXPECT_EQ(items, QStringList({"Family", "Friends", "Work"}));

    ASSERT_TRUE(dm.PersonTable.locate(QStringLiteral("PersonDescription"), QStringLiteral("Ann")));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Friends"));
    ASSERT_TRUE(dm.PersonTable.locate(QStringLiteral("PersonDescription"), QStringLiteral("Bob")));
    // Bob's GroupType is null, which matches no key, so no item is selected.
    EXPECT_EQ(combo.currentIndex(), -1);  // no group

    ASSERT_TRUE(dm.PersonTable.locate(QStringLiteral("PersonDescription"), QStringLiteral("Ann")));
    // From Friends, Down moves to Work. The combo writes Work's key into GroupType, and the row
    // goes into Edit.
    QTest::keyClick(&combo, Qt::Key_Down);  // the user picks the next item
    EXPECT_EQ(combo.currentText(), QStringLiteral("Work"));
    EXPECT_EQ(dm.PersonTable.state(), DataSet::State::Edit);
    EXPECT_EQ(readInteger(dm.PersonTable, QStringLiteral("GroupType")), work);
    // PersonTable's PersonGroupDescription already reads Work before the post, following the new
    // key.
    EXPECT_EQ(readText(dm.PersonTable, QStringLiteral("PersonGroupDescription")), QStringLiteral("Work"));
    ASSERT_TRUE(dm.PersonTable.post());
    auto other = otherView("Person");
    ASSERT_TRUE(other->locate(QStringLiteral("PersonDescription"), QStringLiteral("Ann")));
    EXPECT_EQ(readInteger(*other, QStringLiteral("GroupType")), work);

    // A new list row is listed at once.
    addRow(dm.PersonGroupTable, {{"PersonGroupDescription", "Neighbours"}});
    EXPECT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Work"));
}

class GridTest : public DataControlsTest {
protected:
    // Ten rows in alphabetical order are read in blocks of four, four and two. PlaceID gets an
    // empty title, and the header then shows the field name.
    void SetUp() override
    {
        addPlaces({"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India", "Juliet"});
        grid.gridModel()->setFetchBlockSize(4);
        grid.setColumns(
            {{QStringLiteral("PlaceDescription"), QStringLiteral("Place")}, {QStringLiteral("PlaceID"), QString()}});
    }
    // Searches only the rows the model has read so far and returns -1 for a place not yet fetched.
    int modelRowOf(const QString& place)
    {
        for (int r = 0; r < model().rowCount(); ++r)
            if (model().index(r, 0).data().toString() == place)
                return r;
        return -1;
    }
    DataGridModel& model() { return *grid.gridModel(); }
    // A member of the derived fixture, so the grid is destroyed before the base fixture's data
    // module.
    DBGrid grid;
};

TEST_F(GridTest, RowsAreReadInBlocksWithoutMovingTheTable)
{
    ASSERT_TRUE(dm.PlaceTable.locate(QStringLiteral("PlaceDescription"), QStringLiteral("Bravo")));
    QSignalSpy moves(&dm.PlaceSource, &DataSource::recordChanged);
    // Binding reads just one block of four, which already holds Bravo at row 1.
    grid.setDataSource(&dm.PlaceSource);
    EXPECT_EQ(model().headerData(0, Qt::Horizontal).toString(), QStringLiteral("Place"));
    EXPECT_EQ(model().headerData(1, Qt::Horizontal).toString(), QStringLiteral("PlaceID"));

    // Reading up to the current row took one block.
    EXPECT_EQ(model().rowCount(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 1);
    // Three reads in all bring the count to ten, and none of them moves the table or emits
    // recordChanged.
    while (model().canFetchMore(QModelIndex()))
        model().fetchMore(QModelIndex());
    EXPECT_EQ(model().rowCount(), 10);
    EXPECT_EQ(moves.count(), 0);
    EXPECT_EQ(readText(dm.PlaceTable, QStringLiteral("PlaceDescription")), QStringLiteral("Bravo"));
    QStringList shown;
    for (int r = 0; r < model().rowCount(); ++r)
        shown << model().index(r, 0).data().toString();
    // walk moves the table, so it runs only after the move checks; the grid shows the rows in the
    // table's own order.
    EXPECT_EQ(shown, walk(dm.PlaceTable, QStringLiteral("PlaceDescription")));
}

TEST_F(GridTest, TheSelectedRowAndTheTableRowFollowEachOther)
{
    grid.setDataSource(&dm.PlaceSource);
    DBEdit edit;
    edit.setDataSource(&dm.PlaceSource);
    edit.setDataField(QStringLiteral("PlaceDescription"));

    // A row beyond those read so far is read when the table moves there.
    ASSERT_TRUE(dm.PlaceTable.locate(QStringLiteral("PlaceDescription"), QStringLiteral("India")));
    ASSERT_GE(grid.currentIndex().row(), 0);
    EXPECT_EQ(grid.currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("India"));

    // Selecting Charlie in the grid moves the table there, and the bound edit follows.
    grid.setCurrentIndex(model().index(modelRowOf(QStringLiteral("Charlie")), 0));
    EXPECT_EQ(readText(dm.PlaceTable, QStringLiteral("PlaceDescription")), QStringLiteral("Charlie"));
    EXPECT_EQ(edit.text(), QStringLiteral("Charlie"));
}

TEST_F(GridTest, CellEditsGoToTheRowAndShowWhileEditing)
{
    grid.setDataSource(&dm.PlaceSource);
    dm.PlaceTable.first();
    // The lambda locates Echo and returns its bookmark for rowOf; the table is then moved back to
    // the first row.
    const int echo = model().rowOf([&] {
        EXPECT_TRUE(dm.PlaceTable.locate(QStringLiteral("PlaceDescription"), QStringLiteral("Echo")));
        return dm.PlaceTable.bookmark();
    }());
    dm.PlaceTable.first();

    // PlaceID is not editable, even in a writable grid.
    EXPECT_FALSE(model().flags(model().index(echo, 1)) & Qt::ItemIsEditable);  // the key
    // The table stands on the first row, yet setData on Echo's cell starts the edit; after the
    // post, the grid's current row is Echo's row with the new text.
    ASSERT_TRUE(model().setData(model().index(echo, 0), QStringLiteral("Easy")));
    EXPECT_EQ(dm.PlaceTable.state(), DataSet::State::Edit);
    EXPECT_EQ(model().index(echo, 0).data().toString(), QStringLiteral("Easy"));

    // Typed into the edited row by another control: the grid shows it too.
    DBEdit edit;
    edit.setDataSource(&dm.PlaceSource);
    edit.setDataField(QStringLiteral("PlaceDescription"));
    // The edit control types into the row the grid started editing, and the grid cell shows the
    // unposted "Eagle".
    typeInto(edit, QStringLiteral("Eagle"));
    EXPECT_EQ(model().index(echo, 0).data().toString(), QStringLiteral("Eagle"));

    ASSERT_TRUE(dm.PlaceTable.post());
    EXPECT_EQ(grid.currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("Eagle"));
    auto other = otherView("Place");
    EXPECT_TRUE(other->locate(QStringLiteral("PlaceDescription"), QStringLiteral("Eagle")));

    // A row being inserted shows once posted; the row it started from keeps
    // its own values meanwhile.
    const int before = grid.currentIndex().row();
    // While a row is being inserted, no grid row is current, and the row the insert started from
    // still shows its stored "Eagle"; after the post, the new Kilo row is current.
    EXPECT_TRUE(dm.PlaceTable.insert());
    dm.PlaceTable.setFieldValue(QStringLiteral("PlaceDescription"), QStringLiteral("Kilo"));
    EXPECT_EQ(grid.currentIndex().row(), -1);
    EXPECT_EQ(model().index(before, 0).data().toString(), QStringLiteral("Eagle"));
    ASSERT_TRUE(dm.PlaceTable.post());
    EXPECT_EQ(grid.currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("Kilo"));

    // A read-only grid offers no editable cell and refuses setData.
    grid.setReadOnly(true);
    EXPECT_FALSE(model().flags(model().index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model().setData(model().index(0, 0), QStringLiteral("Nope")));
}

}  // namespace
