// Move Rating and Move Group: what becomes of the references of a deleted
// rating or person group, reached through the editors' Delete.
#include "support/WindowTest.h"

#include "common/MessageService.h"
#include "common/ModalWindows.h"
#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "reference/ui/MoveReferenceForm.h"
#include "reference/editors/ui/ReferenceEditor.h"
#include "search/QueryBuilder.h"
#include "security/SecurityData.h"

#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace kv::reference;
using kv::common::MessageAnswer;
using kv::common::MessageKind;
using kv::data::readInteger;
using kv::data::Table;
using kv::test::addRow;

namespace {

class MoveReferenceTest : public kv::test::WindowTest {
protected:
    // Ratings: Family (r1), Friends (r2), Private (r3). The logged-on user 1
    // may see Family and Private, user 2 Family and Friends. Three pictures
    // are Family, one Friends, one Private, all taken at place 1. The
    // default rating is Family. Person groups g1 (two persons) and g2 (one).
    qint64 r1 = 0, r2 = 0, r3 = 0, g1 = 0, g2 = 0, annId = 0;

    // Grants both delete rights and makes user 1 the logged-on user. Every test then calls
    // addCatalogueRows, so the ids and the rating lists it seeds decide what user 1 sees.
    void SetUp() override
    {
        // The base SetUp runs first; the rights and login are set on top of whatever it prepares.
        WindowTest::SetUp();
        auto& rights = kv::security::SecurityData();
        rights.CanDeleteRating = rights.CanDeleteGroup = true;
        kv::data::LoginData().UserID = 1;
    }

    // Builds the catalogue that every test works on. The literal ids in the expectations ("2",
    // "3", shownRating 2) take r1, r2 and r3 as 1, 2 and 3, and g2 as 2.
    void addCatalogueRows()
    {
        r1 = addRow(dm.RatingTable, {{"RatingDescription", "Family"}});
        r2 = addRow(dm.RatingTable, {{"RatingDescription", "Friends"}});
        r3 = addRow(dm.RatingTable, {{"RatingDescription", "Private"}});
        // New ratings are allowed to their maker and the supervisors; here
        // each user's list is set by hand.
        kv::data::Statement(*dm.KestrelviewDatabase(), "DELETE FROM RatingList").step();
        // User 1 gets r1 and r3, and user 2 gets r1 and r2. Moving r1 to r2 therefore gives user 2
        // r2 twice, and the Move case expects a single "2" for user 2.
        for (const auto& [user, rating] : {std::pair{1, r1}, {1, r3}, {2, r1}, {2, r2}})
            addRow(dm.RatingListTable, {{"UserID", user}, {"RatingID", rating}});
        // Three Family pictures, one Friends picture and one Private picture. User 1 may see
        // Family and Private, so 3 + 1 = 4 are visible, which is the count checked before each
        // rating test.
        for (const qint64 rating : {r1, r1, r1, r2, r3})
            addRow(dm.PictureInfoTable, {{"PictureDescription", "p"}, {"RatingID", rating}, {"PlaceID", 1}});
        // The default rating is held both in the Settings row and in SystemInfo. The rating test
        // checks each of them after the move or the delete.
        ASSERT_TRUE(dm.SettingsTable.edit());
        dm.SettingsTable.setFieldValue("DefaultRatingID", r1);
        ASSERT_TRUE(dm.SettingsTable.post());
        kv::data::SystemInfo().DefaultRatingID = r1;
        g1 = addRow(dm.PersonGroupTable, {{"PersonGroupDescription", "Family"}});
        g2 = addRow(dm.PersonGroupTable, {{"PersonGroupDescription", "School"}});
        // Ann's id is kept so that the group test can put the person cursor on her.
        annId = addRow(dm.PersonTable, {{"PersonDescription", "Ann"}, {"GroupType", g1}});
        addRow(dm.PersonTable, {{"PersonDescription", "Bob"}, {"GroupType", g1}});
        addRow(dm.PersonTable, {{"PersonDescription", "Cy"}, {"GroupType", g2}});
        // The permitted ratings are loaded only after the rating lists are filled, and filtering
        // is switched on afterwards. Walking PictureInfoTable then counts only the pictures that
        // user 1 may see.
        dm.LoadPermittedRatings();
        dm.PictureInfoTable.setFiltered(true);
    }

    // The first column of a Local SQL select, one text per row.
    QStringList column(const QString& localSql)
    {
        // Reads the first field of each row. A NULL becomes the text "Null", so a cleared
        // reference can be compared as a string, e.g. defaultRating {"Null"}.
        kv::data::Query q(dm.KestrelviewDatabase());
        q.addLine(localSql);
        q.open();
        QStringList values;
        for (q.first(); !q.eof(); q.next())
            values << (q.isNull(q.fieldNames().first()) ? QStringLiteral("Null")
                                                        : kv::data::readText(q, q.fieldNames().first()));
        return values;
    }
    QString id(qint64 value) const { return QString::number(value); }

    // Every row of every table, as the catalogue holds them.
    QStringList dump()
    {
        // Snapshots every row of every table, prefixed by its table name and ordered by rowid. Two
        // snapshots taken before and after an action compare equal only if nothing was added,
        // removed or changed.
        QStringList rows;
        for (Table* t : dm.tables()) {
            kv::data::Statement st(*dm.KestrelviewDatabase(),
                                   QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t->tableName()));
            while (st.step()) {
                QStringList values{t->tableName()};
                for (int c = 0; c < st.columnCount(); ++c)
                    values << st.column(c).toString();
                rows << values.join('|');
            }
        }
        return rows;
    }

    // Counts rows by walking the table's own cursor, which leaves the cursor past the last row.
    // Read any field of the current picture before calling this.
    int visiblePictures()
    {
        int n = 0;
        for (dm.PictureInfoTable.first(); !dm.PictureInfoTable.eof(); dm.PictureInfoTable.next())
            ++n;
        return n;
    }

    // Deletes the row through its editor (answering Yes) and lets drive
    // work the Move window that opens; returns what the window ended with.
    int deleteThroughEditor(EditorKind kind, qint64 rowId, const std::function<void(TMoveReferenceForm&)>& drive)
    {
        // The editor and the table it edits come from the kind. The row must be current in that
        // table before Delete is pressed.
        auto editor = createEditor(kind, dm);
        Table& t = editor->family().table(dm);
        // This is EXPECT and not ASSERT because gtest's ASSERT macros only work in functions that
        // return void.
        EXPECT_TRUE(t.locate(editor->family().idField, rowId));
        int result = -1;
        // The handler runs when the Move window opens modally. It checks which row the window was
        // opened for and lets drive work it. It returns the window's result, or -1 if the window
        // was still open when drive finished.
        kv::common::ModalHandlerScope modal([&](QObject& window) {
            auto& form = dynamic_cast<TMoveReferenceForm&>(window);
            EXPECT_EQ(form.goingId(), rowId);
            drive(form);
            result = form.closed() ? form.result() : -1;
            return result;
        });
        // Queued answers are used in order. This Yes answers the editor's own delete question, and
        // drive queues the answer for the window's question.
        messages.addAnswer(MessageAnswer::Yes);
        editor->DeleteBtnClick();
        return result;
    }

    // Gives the texts of the move-to list in list order. The going row is never among them.
    static QStringList listed(const TMoveReferenceForm& form)
    {
        QStringList texts;
        for (int i = 0; i < form.moveTo()->count(); ++i)
            texts << form.moveTo()->item(i)->text();
        return texts;
    }
    // Selects every item whose UserRole id equals rowId. If no such item exists, nothing is
    // selected and a following Move is refused.
    static void choose(TMoveReferenceForm& form, qint64 rowId)
    {
        for (int i = 0; i < form.moveTo()->count(); ++i)
            if (form.moveTo()->item(i)->data(Qt::UserRole).toLongLong() == rowId)
                form.moveTo()->item(i)->setSelected(true);
    }
};

// Holds the expected results of one rating case. user1 and user2 hold each user's rating ids as
// texts in id order.
struct RatingCase {
    const char* name;
    bool move;
    // Holds the window's question and its closing notice; the editor's question is prepended in
    // the test.
    QStringList windowTexts;
    QStringList user1;
    QStringList user2;
    QStringList defaultRating;
    int visible;         // pictures the logged-on user sees, in the picture table and by a search
    int nullRating;      // pictures with no rating
    qint64 shownRating;  // of the picture the picture table is on afterwards
};

// Lets gtest print a case by its name instead of by its bytes.
void PrintTo(const RatingCase& c, std::ostream* os) { *os << c.name; }

class RatingMoveTest : public MoveReferenceTest, public ::testing::WithParamInterface<RatingCase> {};

// Traces the Move case, where r1 goes to r2. User 1 is left with {2, 3} and sees 3 + 1 + 1 = 5
// pictures, and the shown picture now has rating 2. Traces the Delete case: the three Family
// pictures get a NULL rating, user 1 keeps only r3, and 1 picture is visible. The cursor ends on
// the Private picture, so the shown rating is 3.
TEST_P(RatingMoveTest, ChangesPicturesListsAndTheDefaultTogether)
{
    const RatingCase& c = GetParam();
    addCatalogueRows();
    ASSERT_EQ(visiblePictures(), 4);
    // The first picture was inserted with r1, so the cursor sits on a picture whose rating is
    // going.
    dm.PictureInfoTable.first();  // a Family picture

    const int result = deleteThroughEditor(EditorKind::Rating, r1, [&](TMoveReferenceForm& form) {
        EXPECT_EQ(listed(form), QStringList({"Friends", "Private"}));  // the going row is left out
        // This queues the Yes for the window's move or delete question.
        messages.addAnswer(MessageAnswer::Yes);
        if (c.move) {
            choose(form, r2);
            form.moveButton()->click();
        } else {
            form.deleteButton()->click();
        }
    });

    EXPECT_EQ(result, QDialog::Accepted);
    QStringList expectedTexts{"Are you sure you want to delete this Rating?"};
    expectedTexts << c.windowTexts;
    EXPECT_EQ(messages.texts(), expectedTexts);
    // There are three messages: the editor's question, the window's destructive question, and the
    // closing information.
    ASSERT_EQ(messages.messages().size(), 3);
    EXPECT_EQ(messages.messages()[1].kind, MessageKind::DestructiveQuestion);
    EXPECT_EQ(messages.messages()[2].kind, MessageKind::Information);
    // The rating is checked gone both in the database and in the editor's table. Exactly the two
    // other ratings remain.
    EXPECT_TRUE(column("Select RatingID From \"Rating.db\" Where RatingID = " + id(r1)).isEmpty());
    EXPECT_FALSE(dm.RatingTable.locate("RatingID", r1));
    EXPECT_EQ(dm.RatingTable.recordCount(), 2);
    EXPECT_TRUE(column("Select PictureID From \"PictureInfo.db\" Where RatingID = " + id(r1)).isEmpty());
    EXPECT_TRUE(column("Select UserID From \"RatingList.db\" Where RatingID = " + id(r1)).isEmpty());
    EXPECT_EQ(column("Select RatingID From \"RatingList.db\" Where UserID = 1 Order By RatingID"), c.user1);
    EXPECT_EQ(column("Select RatingID From \"RatingList.db\" Where UserID = 2 Order By RatingID"), c.user2);
    EXPECT_EQ(column("Select PictureID From \"PictureInfo.db\" Where RatingID Is Null").size(), c.nullRating);
    EXPECT_EQ(column("Select DefaultRatingID From \"Settings.db\""), c.defaultRating);
    // Moving makes r2 the default in SystemInfo. Deleting leaves -1 there, and the Settings row
    // holds NULL.
    EXPECT_EQ(kv::data::SystemInfo().DefaultRatingID, c.move ? r2 : -1);
    // The logged-on user sees the moved pictures at once; cleared pictures
    // no search finds.
    EXPECT_EQ(readInteger(dm.PictureInfoTable, "RatingID"), c.shownRating);
    EXPECT_EQ(visiblePictures(), c.visible);
    // All five pictures are at place 1. The search finding exactly the visible count shows that it
    // too hides pictures of ratings the user may not see.
    kv::search::FindPicturesWithAttribute(dm, "PlaceID", 1);
    EXPECT_EQ(dm.SearchResult.items().size(), c.visible);
}

// The name generator gives the tests readable names, MoveOrDelete/RatingMoveTest.Move and .Delete.
INSTANTIATE_TEST_SUITE_P(MoveOrDelete, RatingMoveTest,
                         ::testing::Values(RatingCase{"Move",
                                                      true,
                                                      {"Are you sure you want to move this Rating?", "Rating Moved."},
                                                      {"2", "3"},
                                                      {"2"},
                                                      {"2"},
                                                      5,
                                                      0,
                                                      2},
                                           RatingCase{
                                               "Delete",
                                               false,
                                               {"Are you sure you want to delete this Rating?", "Rating Deleted."},
                                               {"3"},
                                               {"2"},
                                               {"Null"},
                                               1,
                                               3,
                                               3}),
                         [](const ::testing::TestParamInfo<RatingCase>& info) { return std::string(info.param.name); });

// Both cases run in turn on the same catalogue, and the second depends on the first. Moving g1 to
// g2 puts all three persons in g2 ("2"). Deleting g2 then clears the group of all three ("Null").
TEST_F(MoveReferenceTest, MovingOrDeletingAGroupChangesItsPersonsAndTheShownPerson)
{
    addCatalogueRows();
    const struct {
        const char* name;
        std::function<qint64()> going;
        std::function<qint64()> target;  // -1: "Delete"
        QStringList texts;
        QString annGroup;
    } cases[] = {
        {"move g1 to g2",
         [&] { return g1; },
         [&] { return g2; },
         {"Are You Sure You Want To Delete This Person Group?", "Are you sure you want to move this group?",
          "Group Moved."},
         "2"},
        {"delete g2",
         [&] { return g2; },
         [] { return qint64(-1); },
         {"Are You Sure You Want To Delete This Person Group?", "Are you sure you want to delete this group?",
          "Group Deleted."},
         "Null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Ann is made current before each deletion. The last check reads her row again without
        // moving, to see the refreshed group.
        ASSERT_TRUE(dm.PersonTable.locate("PersonID", annId));  // the person window shows Ann
        // The group is read through a lambda because g1 and g2 are only set by addCatalogueRows,
        // after the cases array would otherwise have copied them.
        const qint64 going = c.going();
        const int result = deleteThroughEditor(EditorKind::PersonGroup, going, [&](TMoveReferenceForm& form) {
            messages.addAnswer(MessageAnswer::Yes);
            // A negative target means pressing Delete instead of choosing a row and pressing Move.
            if (c.target() < 0) {
                form.deleteButton()->click();
            } else {
                choose(form, c.target());
                form.moveButton()->click();
            }
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(messages.texts(), c.texts);
        EXPECT_TRUE(column("Select PersonID From \"Person.db\" Where GroupType = " + id(going)).isEmpty());
        // All three persons end in the same group, so the column is three copies of Ann's expected
        // value.
        EXPECT_EQ(column("Select GroupType From \"Person.db\""), QStringList(3, c.annGroup));
        EXPECT_FALSE(dm.PersonGroupTable.locate("PersonGroupID", going));
        // Read again without moving the cursor: the person table was refreshed.
        EXPECT_EQ(dm.PersonTable.isNull("GroupType") ? QStringLiteral("Null")
                                                     : QString::number(readInteger(dm.PersonTable, "GroupType")),
                  c.annGroup);
    }
}

// Closing, Escape again and again, "Move" with nothing chosen and No to
// either question: the window stays and the catalogue is as it was.
TEST_F(MoveReferenceTest, NothingChangesAndTheWindowStaysUntilAnActionIsDone)
{
    // The window is built directly, not through an editor, so no editor question comes first. Each
    // case runs the same sequence of actions. Move with nothing chosen gives an error. Delete
    // answered No and Move answered No each give their question. Three Escapes and the close box
    // each give the closing text, for 4 in all.
    addCatalogueRows();
    const struct {
        ReassignKind kind;
        std::function<qint64()> going;
        std::function<qint64()> target;
        QStringList texts;
    } cases[] = {
        {ReassignKind::Rating,
         [&] { return r1; },
         [&] { return r2; },
         {"You have not selected a new rating code!", "Are you sure you want to delete this Rating?",
          "Are you sure you want to move this Rating?"}},
        {ReassignKind::PersonGroup,
         [&] { return g1; },
         [&] { return g2; },
         {"You have not selected a new group code!", "Are you sure you want to delete this group?",
          "Are you sure you want to move this group?"}},
    };
    // One snapshot serves both cases, because neither case may change anything.
    const QStringList before = dump();
    for (const auto& c : cases) {
        // The family supplies the window's caption and the text shown when closing is refused.
        const ReassignFamily& family = reassignFamily(c.kind);
        SCOPED_TRACE(family.caption.toStdString());
        messages.clear();
        TMoveReferenceForm form(family, dm, c.going());
        form.show();
        EXPECT_EQ(form.windowTitle(), family.caption);
        form.moveButton()->click();
        messages.addAnswer(MessageAnswer::No);
        form.deleteButton()->click();
        choose(form, c.target());
        messages.addAnswer(MessageAnswer::No);
        form.moveButton()->click();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&form, Qt::Key_Escape);
        form.close();  // the close box
        QStringList expected = c.texts;
        for (int i = 0; i < 4; ++i)
            expected << family.closingText;
        EXPECT_EQ(messages.texts(), expected);
        // Both the first message, the not-selected error, and the last, a closing refusal, are
        // errors.
        EXPECT_EQ(messages.messages().first().kind, MessageKind::Error);
        EXPECT_EQ(messages.messages().last().kind, MessageKind::Error);
        // The window is still shown and not closed after every refused close.
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.closed());
        EXPECT_EQ(dump(), before);
    }
    // The two closing texts differ in capitals ("On" and "on"), so each is checked exactly.
    EXPECT_EQ(reassignFamily(ReassignKind::Rating).closingText,
              "Please Either Move The Rating Or Delete The Rating By Clicking On The \"Move\" or \"Delete\" Button!");
    EXPECT_EQ(reassignFamily(ReassignKind::PersonGroup).closingText,
              "Please Either Move The Group Or Delete The Group By Clicking on the \"Move\" or \"Delete\" Button!");
}

// A separate process holds a lock on the catalogue while a move is tried. The short lock wait
// makes the failed write give up after 200 ms.
TEST_F(MoveReferenceTest, AnotherWorkstationHoldingTheLockChangesNothingAndLetsTheWindowClose)
{
    addCatalogueRows();
    dm.KestrelviewDatabase()->setLockWaitMs(200);
    QProcess holder;
    // The holder prints "ready" once it holds the lock. Waiting for that line ensures the move is
    // tried only while the lock is held.
    holder.start(QStringLiteral(KV_CATALOGUE_USER), {"lock", m.catalogue.path()});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), "ready");
    const QStringList before = dump();
    bool closedAfterFailure = false;
    // After the failed move the window stays open. Escape (reject) then closes it, unlike the
    // refused closes of the previous test. The result is therefore Rejected, not -1.
    const int result = deleteThroughEditor(EditorKind::Rating, r1, [&](TMoveReferenceForm& form) {
        choose(form, r2);
        messages.addAnswer(MessageAnswer::Yes);
        form.moveButton()->click();
        EXPECT_FALSE(form.closed());
        form.reject();  // Escape: no longer refused
        closedAfterFailure = form.closed();
    });
    // The holder is killed only after the window has closed, so the lock is held for the whole
    // attempt.
    holder.kill();
    holder.waitForFinished(10000);

    EXPECT_TRUE(closedAfterFailure);
    EXPECT_EQ(result, QDialog::Rejected);
    // There are three messages: the editor's question, the move question, and an error whose text
    // mentions "locked". All the texts are joined into the failure message to show what appeared
    // instead.
    ASSERT_EQ(messages.messages().size(), 3) << messages.texts().join('|').toStdString();
    EXPECT_EQ(messages.messages()[2].kind, MessageKind::Error);
    EXPECT_THAT(messages.texts()[2].toStdString(), ::testing::HasSubstr("locked"));
    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(dm.RatingTable.locate("RatingID", r1));  // still in the editor
    EXPECT_EQ(dm.RatingTable.recordCount(), 3);
    // Both the default rating and the editor's table are unchanged, as well as the database rows.
    EXPECT_EQ(kv::data::SystemInfo().DefaultRatingID, r1);
}

// A second connection to the same catalogue deletes rows behind the window's back. Each window is
// built before the deletion, so its list still holds the deleted row.
TEST_F(MoveReferenceTest, RowsAnotherWorkstationDeletedMeanwhile)
{
    addCatalogueRows();
    auto other = m.catalogue.open();
    {
        // The row chosen to move to is gone: refused, nothing changed.
        TMoveRatingForm form(dm, r1);
        other->exec(QStringLiteral("DELETE FROM \"Rating\" WHERE \"RatingID\" = %1").arg(r2));
        const QStringList before = dump();
        // r2 is still in the list built before the deletion, so choosing it succeeds and the
        // refusal comes from the move itself.
        choose(form, r2);
        messages.addAnswer(MessageAnswer::Yes);
        form.moveButton()->click();
        EXPECT_EQ(messages.texts(), QStringList({"Are you sure you want to move this Rating?",
                                                 "Record was deleted by another user.\rTable: Rating.db"}))
            << messages.texts().join("|").toStdString();
        EXPECT_EQ(dump(), before);
        // After the refusal the list is rebuilt from the catalogue: r1 is left out as the going
        // row and r2 is gone, leaving "Private".
        EXPECT_EQ(listed(form), QStringList({"Private"}));
        form.reject();
        EXPECT_TRUE(form.closed());
    }
    {
        // The going row itself is gone: its references are cleared all the same.
        messages.clear();
        TMoveRatingForm form(dm, r1);
        // The going row itself is removed, and Delete must still clear the pictures and rating
        // lists that refer to r1.
        other->exec(QStringLiteral("DELETE FROM \"Rating\" WHERE \"RatingID\" = %1").arg(r1));
        messages.addAnswer(MessageAnswer::Yes);
        form.deleteButton()->click();
        EXPECT_EQ(messages.texts(), QStringList({"Are you sure you want to delete this Rating?", "Rating Deleted."}));
        EXPECT_TRUE(form.closed());
        EXPECT_TRUE(column("Select PictureID From \"PictureInfo.db\" Where RatingID = " + id(r1)).isEmpty());
        EXPECT_TRUE(column("Select UserID From \"RatingList.db\" Where RatingID = " + id(r1)).isEmpty());
    }
}

// The last row: the list is empty, only "Delete" works; nothing refers to it.
TEST_F(MoveReferenceTest, TheLastRowCanOnlyBeDeleted)
{
    // No catalogue rows are added, so the row added here is the only one in its table.
    const struct {
        EditorKind kind;
        const char* descriptionField;
        QStringList texts;
    } cases[] = {
        {EditorKind::Rating,
         "RatingDescription",
         {"Are you sure you want to delete this Rating?", "You have not selected a new rating code!",
          "Are you sure you want to delete this Rating?", "Rating Deleted."}},
        {EditorKind::PersonGroup,
         "PersonGroupDescription",
         {"Are You Sure You Want To Delete This Person Group?", "You have not selected a new group code!",
          "Are you sure you want to delete this group?", "Group Deleted."}},
    };
    for (const auto& c : cases) {
        messages.clear();
        // The table is chosen to match the editor kind, so that the final emptiness check looks at
        // the table the editor deleted from.
        Table& t = c.kind == EditorKind::Rating ? dm.RatingTable : dm.PersonGroupTable;
        const qint64 only = addRow(t, {{c.descriptionField, "Only"}});
        // The message sequence is the editor's question, the not-selected error from Move on the
        // empty list, the window's delete question, and the deleted notice.
        const int result = deleteThroughEditor(c.kind, only, [&](TMoveReferenceForm& form) {
            EXPECT_EQ(form.moveTo()->count(), 0);
            form.moveButton()->click();
            EXPECT_FALSE(form.closed());
            messages.addAnswer(MessageAnswer::Yes);
            form.deleteButton()->click();
        });
        EXPECT_EQ(result, QDialog::Accepted) << c.descriptionField;
        EXPECT_EQ(messages.texts(), c.texts);
        EXPECT_TRUE(t.isEmpty()) << c.descriptionField;
    }
}

}  // namespace
