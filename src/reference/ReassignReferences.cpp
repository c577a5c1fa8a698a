/*
 * Keeps the table of the two reassign families, rating and person group: their texts, table and
 * query accessors, and replace and refresh functions. It runs the lookups and the move for them.
 * Both the target list and the existence check go through selectRows on the family's query, which
 * closes and unprepares it after each select. ReassignReferences does the check, the deletion and
 * the replace inside one InOneTransaction call. The refresh comes after that call, under
 * RunWithErrorDisplay.
 */
#include "reference/ReassignReferences.h"

#include "data/ErrorDisplay.h"
#include "data/ProgramDataForm.h"

namespace kv::reference {

namespace {

using DM = data::TProgramDataForm;

// A table another window may be editing is left as it is.
void refreshIfBrowsing(data::Table& table)
{
    // An inactive table is not opened here, and a table in any state but Browse is not touched.
    if (table.active() && table.state() == data::DataSet::State::Browse)
        table.refresh();
}

// Found by kind through reassignFamily. Only the first entry's place matters, since it is the
// fallback.
const ReassignFamily kFamilies[] = {
    {.kind = ReassignKind::Rating,
     .className = QStringLiteral("TMoveRatingForm"),
     .caption = QStringLiteral("Move Rating"),
     .tableFile = QStringLiteral("Rating.db"),
     .idField = QStringLiteral("RatingID"),
     .descriptionField = QStringLiteral("RatingDescription"),
     .table = [](DM& dm) -> data::Table& { return dm.RatingTable; },
     .query = [](DM& dm) -> data::Query& { return dm.RatingQuery; },
     .helpContext = 2015,
     .positionKey = QStringLiteral("Move Rating"),
     .noSelectionText = QStringLiteral("You have not selected a new rating code!"),
     .moveQuestion = QStringLiteral("Are you sure you want to move this Rating?"),
     .moveConfirmation = QStringLiteral("Rating Moved."),
     .deleteQuestion = QStringLiteral("Are you sure you want to delete this Rating?"),
     .deleteConfirmation = QStringLiteral("Rating Deleted."),
     .closingText = QStringLiteral("Please Either Move The Rating Or Delete The Rating By Clicking On The \"Move\" or "
                                   "\"Delete\" Button!"),
     .replace =
         [](DM& dm, qint64 oldId, qint64 newId) {
             // A rating is referenced from rating lists and pictures and may be the settings
             // default. All three get the same old and new IDs, so a negative newId clears each of
             // them.
             dm.ReplaceRatingInRatingLists(oldId, newId);
             dm.ReplaceRatingInPictures(oldId, newId);
             dm.ClearSettingsDefault(data::SettingsDefault::Rating, oldId, newId);
         },
     // The logged-on user's permitted ratings are read at logon only: read
     // again, so that he goes on seeing the pictures that moved.
     .refresh =
         [](DM& dm) {
             dm.LoadPermittedRatings();
             refreshIfBrowsing(dm.RatingListTable);
             refreshIfBrowsing(dm.PictureInfoTable);
         }},
    {.kind = ReassignKind::PersonGroup,
     .className = QStringLiteral("TMoveGroupForm"),
     .caption = QStringLiteral("Move Group"),
     .tableFile = QStringLiteral("PersonGroup.db"),
     .idField = QStringLiteral("PersonGroupID"),
     .descriptionField = QStringLiteral("PersonGroupDescription"),
     .table = [](DM& dm) -> data::Table& { return dm.PersonGroupTable; },
     .query = [](DM& dm) -> data::Query& { return dm.PersonGroupQuery; },
     .helpContext = 2920,
     .positionKey = QStringLiteral("Move Group"),
     .noSelectionText = QStringLiteral("You have not selected a new group code!"),
     .moveQuestion = QStringLiteral("Are you sure you want to move this group?"),
     .moveConfirmation = QStringLiteral("Group Moved."),
     .deleteQuestion = QStringLiteral("Are you sure you want to delete this group?"),
     .deleteConfirmation = QStringLiteral("Group Deleted."),
     .closingText = QStringLiteral("Please Either Move The Group Or Delete The Group By Clicking on the \"Move\" or "
                                   "\"Delete\" Button!"),
     .replace = [](DM& dm, qint64 oldId, qint64 newId) { dm.ReplaceGroupInPersons(oldId, newId); },
     .refresh = [](DM& dm) { refreshIfBrowsing(dm.PersonTable); }},
};

// Runs a select on the family's query and returns its rows' two columns.
std::vector<std::pair<qint64, QString>> selectRows(data::Query& query, const QStringList& lines, const QString& idField,
                                                   const QString& descriptionField)
{
    // The select is given as lines and the query is freed afterwards, so the next selectRows call
    // on the same family query starts clean.
    query.openLines(lines);
    std::vector<std::pair<qint64, QString>> rows;
    // For the existence check both column names are the ID field, so the second value is only
    // read, never used.
    for (query.first(); !query.eof(); query.next())
        rows.emplace_back(data::readInteger(query, idField), data::readText(query, descriptionField));
    query.close();
    query.unprepare();
    return rows;
}

}  // namespace

const ReassignFamily& reassignFamily(ReassignKind kind)
{
    for (const ReassignFamily& f : kFamilies)
        if (f.kind == kind)
            return f;
    // A kind not in the table falls back to the first family, the rating one.
    return kFamilies[0];
}

std::vector<std::pair<qint64, QString>> ReassignTargets(DM& dm, const ReassignFamily& family, qint64 goingId)
{
    // For example, Rating with goingId 7 selects RatingID and RatingDescription from "Rating.db"
    // where RatingID <> 7, ordered by RatingDescription and then RatingID. The ID orders rows with
    // the same description.
    const QString id = family.idField;
    const QString description = family.descriptionField;
    return selectRows(
        family.query(dm),
        {QStringLiteral("Select %1, %2 From \"%3\"").arg(id, description, family.tableFile),
         QStringLiteral("Where %1 <> %2").arg(id).arg(goingId), QStringLiteral("Order By %1, %2").arg(description, id)},
        id, description);
}

void ReassignReferences(DM& dm, const ReassignFamily& family, qint64 oldId, qint64 newId)
{
    dm.InOneTransaction([&] {
        // Looked at under the write lock: no other workstation can delete the
        // row the references go to between this look and the move.
        if (newId >= 0
            && selectRows(family.query(dm),
                          {QStringLiteral("Select %1 From \"%2\"").arg(family.idField, family.tableFile),
                           QStringLiteral("Where %1 = %2").arg(family.idField).arg(newId)},
                          family.idField, family.idField)
                   .empty())
            throw data::EngineError(QStringList{QStringLiteral("Record was deleted by another user."),
                                                QStringLiteral("Table: %1").arg(family.tableFile)});
        // A row another workstation deleted meanwhile is not found; its
        // references are dealt with all the same.
        data::Table& table = family.table(dm);
        // deleteRecord acts on the row locate found. When the old row is gone, nothing is deleted
        // here, but replace still runs.
        if (table.locate(family.idField, oldId))
            table.deleteRecord();
        family.replace(dm, oldId, newId);
    });
    // Runs after InOneTransaction has returned, so what is read again is the committed state.
    data::RunWithErrorDisplay([&] { family.refresh(dm); });
}

}  // namespace kv::reference
