// The record rules every post obeys, whatever window posts: checks with
// fixed messages, stamps, the comments copy, defaults of new link rows,
// category and media type propagation, and the record filters.
#include "data/ProgramDataForm.h"

#include "common/FileOperations.h"
#include "common/FileTransfer.h"
#include "common/MessageService.h"
#include "common/TextHelpers.h"
#include "data/CatalogueNames.h"
#include "data/Database.h"
#include "data/FieldValue.h"
#include "data/LoginData.h"
#include "data/StatusNotice.h"

#include <QDateTime>

namespace kv::data {

namespace {

// A failed check's message. Each is followed by "\r" in the collected text
// unless it ends with one already or says otherwise.
struct Failure {
    QString message;
    bool lineBreak = true;
};

using Check = std::function<std::vector<Failure>(Table&)>;

// A field counts as empty when its value is invalid, null, or a string of length zero; a numeric
// zero or a false flag counts as filled.
bool isEmptyField(const Table& t, const QString& field)
{
    const QVariant v = t.fieldValue(field);
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

// Conditions of the form "field empty gives message", in order.
Check emptyChecks(std::vector<std::pair<QString, QString>> fields, bool lineBreak = true)
{
    // The field list is moved into the closure, so each returned Check owns its own copy. Every
    // empty field is reported, not only the first, and the reports keep the order of the list.
    return [fields = std::move(fields), lineBreak](Table& t) {
        std::vector<Failure> out;
        for (const auto& [field, message] : fields)
            if (isEmptyField(t, field))
                out.push_back({message, lineBreak});
        return out;
    };
}

// Messages are joined in order, with "\r" added where needed. For example, "A" and "B\r" with line
// breaks give "A\rB\r", while "A" whose lineBreak is false adds nothing after it.
QString collected(const std::vector<Failure>& failures)
{
    QString text;
    for (const Failure& f : failures) {
        text += f.message;
        if (f.lineBreak && !f.message.endsWith(QLatin1Char('\r')))
            text += QLatin1Char('\r');
    }
    return text;
}

// Contains: a case-insensitive substring test on upper-cased text; an empty
// find text is contained in nothing.
bool containsFind(const Table& t, const QString& field, const QString& findText)
{
    if (findText.isEmpty())
        return false;
    const QVariant v = t.fieldValue(field);
    if (!v.isValid() || v.isNull())
        return false;
    // Null or invalid values never match. Any other value is compared as its upper-cased text, so
    // a numeric field can match digits of the find text.
    return valueText(v).toUpper().contains(findText);
}

// Shared by the refused-post list and the duringPost duplicate check, so both show the same
// wording.
constexpr const char* kDuplicatePicture = "This picture already exists in the database!";
constexpr const char* kPlainFileNameMessage =
    "Please Enter Only The Name Of The File, Without A Directory, \"/\" Or \"..\"!";

// Removes every occurrence of each listed character anywhere in the text. For example, "*.mp4"
// becomes "mp4" and "(j-p-g)" becomes "jpg"; text made only of these characters becomes empty.
QString fileExtensionCleaned(QString text)
{
    for (QChar c : QStringLiteral(".*?-></\\+=()%,&"))
        text.remove(c);
    return text;
}

}  // namespace

// Attaches the record hooks to the form's tables. These are the per-table beforePost checks and
// stamps, link defaults after insert, edit snapshots, work done inside the post's transaction,
// reloads after post, and the record filters and list condition.
void TProgramDataForm::installRecordRules()
{
    // A FileName typed or changed must name a file of the location's
    // directory itself; a row that holds another one already (an import)
    // keeps it while other fields are edited.
    auto fileNameRefused = [this](Table& t) {
        const QString name = readText(t, fields::FileName);
        if (name.isEmpty() || common::IsPlainFileName(name))
            return false;
        // A new row gets no stored-name comparison: any name that is not plain is refused at once.
        if (t.state() == DataSet::State::Insert)
            return true;
        // The prepared statement is reused by every call, so it is reset after stepping to allow
        // binding again on the next post.
        Statement& stored = KestrelviewDatabase()->preparedLocalSql(
            QStringLiteral("Select FileName From \"PictureInfo.db\" Where PictureID = ?"));
        stored.bind(1, readInteger(t, fields::PictureID));
        // The name passes only if the stored row exists and holds exactly this text. An imported
        // "sub/a.jpg" survives an edit of the description, but changing it to "sub/b.jpg" is
        // refused.
        const bool unchanged = stored.step() && valueText(stored.column(0)) == name;
        stored.reset();
        return !unchanged;
    };
    // Passes the row's own PictureID along with the file name and storage location.
    auto pictureIsDuplicate = [this](Table& t) {
        return PictureFileExists(readText(t, fields::FileName), readInteger(t, fields::StorageLocationID),
                                 readInteger(t, fields::PictureID));
    };
    struct Rule {
        Table* table;
        Check check;
        // When true, the check runs only while ValidateOnPost is set; when false, it runs on every
        // post. The stamps are set either way.
        bool gated;
        QString modifiedBy;
        QString modifiedDate;
        QString comments;  // empty: no comments copy
        // Field that receives a copy of the comments field on each post.
        QString commentsChar;
    };

    const Check storageLocation = [](Table& t) {
        std::vector<Failure> out;
        if (t.isNull(fields::MediaType))
            out.push_back({QStringLiteral("Please Select A Media Type!")});
        if (isEmptyField(t, fields::StorageLocationDescriptio))
            out.push_back({QStringLiteral("Please Enter A Description For This Storage Location!")});
        return out;
    };
    const Check mediaType = [](Table& t) {
        std::vector<Failure> out;
        bool any = false;
        // One checked option among the seven is enough. The message appears only when all seven
        // read as false.
        for (const CatalogueName option :
             {fields::ShowFileName, fields::ShowSlide, fields::ShowPicture, fields::ShowTimeIndex,
              fields::ShowDiscLabel, fields::ShowPage, fields::RemovableMedia})
            any = any || readBool(t, option);
        if (!any)
            out.push_back({QStringLiteral("Please Check At Least One Option!")});
        if (isEmptyField(t, fields::MediaTypeDescription))
            out.push_back({QStringLiteral("Please Enter A Description For This Media Type!")});
        return out;
    };
    const Check subCategory = [](Table& t) {
        std::vector<Failure> out;
        if (t.isNull(fields::CatagoryID))
            out.push_back({QStringLiteral("Please Select A Category For This Item!")});
        if (isEmptyField(t, fields::SubCatagoryDescription))
            out.push_back({QStringLiteral("Please Enter A Description For This Sub-Category!")});
        return out;
    };
    const Check picture = [pictureIsDuplicate, fileNameRefused](Table& t) {
        std::vector<Failure> out;
        if (isEmptyField(t, fields::PictureDescription))
            out.push_back({QStringLiteral("Please Enter A Description For This Picture!")});
        if (fileNameRefused(t))
            out.push_back({QString::fromLatin1(kPlainFileNameMessage)});
        const std::pair<CatalogueName, QString> required[] = {
            {fields::DateTaken, QStringLiteral("Please Enter A Date The Picture Was Taken!")},
            {fields::PlaceID, QStringLiteral("Please Select The Place Where The Picture Was Taken!")},
            {fields::CatagoryID, QStringLiteral("Please Select The Category Of The Picture!")},
            {fields::PhotograherID, QStringLiteral("Please Select The Photographer Taking The Picture!")},
            {fields::RatingID, QStringLiteral("Please Select The Rating For The Picture!")},
            {fields::MediaTypeID, QStringLiteral("Please Select The Media Type For The Picture!")},
            {fields::StorageLocationID, QStringLiteral("Please Select The Storage Location For The Picture!")}};
        // Each null required field adds its own message, in the order of this array, after the
        // description and file name messages.
        for (const auto& [field, message] : required)
            if (t.isNull(field))
                out.push_back({message});
        // A refused post lists the duplicate with the other failures. A
        // post that goes ahead checks it inside its own write transaction
        // (below), where no other workstation can add the same file meanwhile.
        if (!out.empty() && pictureIsDuplicate(t))
            out.push_back({QString::fromLatin1(kDuplicatePicture)});
        return out;
    };
    const Check fileExtension = [](Table& t) {
        std::vector<Failure> out;
        const QString field = fields::FileExtensionDescription;
        if (t.isNull(field)) {
            // Returns before any cleaning, so a null extension is left untouched and gets no other
            // message.
            out.push_back({QStringLiteral("Error: Please enter a file extension."), false});
            return out;
        }
        const QString cleaned = fileExtensionCleaned(readText(t, field));
        // The cleaned text is written back into the row, so the posted value is the cleaned one; a
        // result that is empty is stored as null.
        t.setFieldValue(field, cleaned.isEmpty() ? QVariant() : QVariant(cleaned));
        if (cleaned.isEmpty())
            out.push_back({QStringLiteral("Error: Please enter a file extension."), false});
        else if (readBool(t, fields::IsVideoExtension, false) && common::IsPictureFile(QStringLiteral("a.") + cleaned))
            out.push_back(
                {QStringLiteral("Error: %s% is a picture file extension and cannot be a video file extension.")
                     .replace(QStringLiteral("%s%"), cleaned),
                 false});
        return out;
    };

    // Album and AlbumList messages end in "\r" themselves, so collected adds no second break.
    // AlbumList and FileExtensions leave comments empty, so they get no comments copy. Search and
    // FileExtensions are not gated.
    const Rule rules[] = {
        {&PlaceTable,
         emptyChecks({{fields::PlaceDescription, QStringLiteral("Please Enter A Description For This Place!")}}), true,
         fields::PlaceModifiedBy, fields::PlaceModifiedDate, fields::PlaceComments, fields::PlaceCommentsChar},
        {&CategoryTable,
         emptyChecks({{fields::CatagoryDescription, QStringLiteral("Please Enter A Description For This Category!")}}),
         true, fields::CatagoryModifiedBy, fields::CatagoryModifiedDate, fields::CatagoryComments,
         fields::CatagoryCommentsChar},
        {&PersonTable,
         emptyChecks({{fields::PersonDescription, QStringLiteral("Please Enter A Name For This Person!")}}), true,
         fields::PersonModifiedBy, fields::PersonModifiedDate, fields::PersonComments, fields::PersonCommentsChar},
        {&RatingTable,
         emptyChecks({{fields::RatingDescription, QStringLiteral("Please Enter A Description For This Rating!")}}),
         true, fields::RatingModifedBy, fields::RatingModifedDate, fields::RatingComments, fields::RatingCommentsChar},
        {&MediaTypeTable, mediaType, true, fields::MediaTypeModifedBy, fields::MediaTypeModifiedDate,
         fields::MediaTypeComments, fields::MediaTypeCommentsChar},
        {&StorageLocationTable, storageLocation, true, fields::StorageLocationModifiedBy,
         fields::StorageLocaitonModifiedDa, fields::StorageLocationComments, fields::StorageLocationCommentsCh},
        {&SubCategoryTable, subCategory, true, fields::SubCatagoryModifiedBy, fields::SubCatagoryModifiedDate,
         fields::SubCatagoryComments, fields::SubCatagoryCommentsChar},
        {&PicturePeopleTable,
         emptyChecks({{fields::PersonID, QStringLiteral("Please Select A Person For This Picture!")}}), true,
         fields::PicturePeopleModifedBy, fields::PicturePeopleModifedDate, fields::PicturePeopleComments,
         fields::PicturePeopleCommentsChar},
        {&PictureInfoTable, picture, true, fields::PictureModifiedBy, fields::PictureModifiedDate,
         fields::PictureComments, fields::PictureCommentsChar},
        {&AlbumTable,
         emptyChecks({{fields::AlbumDescription, QStringLiteral("Please Enter A Name For This Album!\r")}}), true,
         fields::AlbumModifiedBy, fields::AlbumModifiedDate, fields::AlbumComments, fields::AlbumCommentsChar},
        {&AlbumListTable,
         emptyChecks({{fields::AlbumID, QStringLiteral("Please Select An Album For This Picture!\r")}}),
         true,
         fields::AlbumListModifiedBy,
         fields::AlbumListModifiedDate,
         {},
         {}},
        {&SearchTable,
         emptyChecks({{fields::SearchDescription, QStringLiteral("Please Enter A Description for This Search")}},
                     false),
         false, fields::SearchModifiedBy, fields::SearchModifiedDate, fields::SearchComments,
         fields::SearchCommentsChar},
        {&PersonGroupTable,
         emptyChecks({{fields::PersonGroupDescription, QStringLiteral("Please Enter A Person Group Description!")}},
                     false),
         true, fields::PersonGroupModifiedBy, fields::PersonGroupModifiedDate, fields::PersonGroupComments,
         fields::PersonGroupCommentsChar},
        {&FileExtensionsTable,
         fileExtension,
         false,
         fields::FileExtensionModifiedBy,
         fields::FileExtensionModifiedDate,
         {},
         {}},
    };

    for (const Rule& rule : rules) {
        // Failures from these two tables are passed through FormatMessage before being shown.
        const bool formatted = rule.table == &PersonGroupTable || rule.table == &FileExtensionsTable;
        // The Rule is captured by copy, so each hook keeps its own check and field names after the
        // local rules array goes out of scope.
        rule.table->beforePost = [this, rule, formatted](Table& t) {
            // An ungated rule checks on every post; a gated one checks only while ValidateOnPost
            // is set.
            if (!rule.gated || ValidateOnPost) {
                const std::vector<Failure> failures = rule.check(t);
                if (!failures.empty()) {
                    QString text = collected(failures);
                    if (formatted)
                        text = common::FormatMessage(text, QString());
                    common::showError(text);
                    abortOperation();
                }
            }
            // A negative user ID is stored as null in the modified-by field.
            const qint64 user = LoginData().UserID;
            t.setFieldValue(rule.modifiedBy, user >= 0 ? QVariant(user) : QVariant());
            t.setFieldValue(rule.modifiedDate, QDateTime::currentDateTime());
            // Rules without a comments field, AlbumList and FileExtensions, skip the copy.
            if (!rule.comments.isEmpty())
                t.setFieldValue(rule.commentsChar, t.fieldValue(rule.comments));
        };
    }

    // New link rows belong to the current picture.
    auto linkToCurrentPicture = [this](CatalogueName field) {
        // The field is captured by value, so each returned hook writes its own column.
        return [this, field](Table& t) {
            // A closed PictureInfoTable yields no value, and an invalid or null picture ID leaves
            // the new row's field as it was.
            const QVariant picture = PictureInfoTable.active() ? PictureInfoTable.fieldValue(fields::PictureID)
                                                               : QVariant();
            if (picture.isValid() && !picture.isNull())
                t.setFieldValue(field, picture);
        };
    };
    PicturePeopleTable.afterInsert = linkToCurrentPicture(fields::PictureID);
    AlbumListTable.afterInsert = linkToCurrentPicture(fields::AlbumPictureID);

    // Pictures follow their sub-category into its new category, and their
    // storage location's new media type: in the post's own transaction, so
    // that the row and its pictures change together.
    SubCategoryTable.afterInsert = [this](Table&) { PreviousCategory = -1; };
    // The category is recorded before the edit changes it. A new row's afterInsert sets -1
    // instead, so posting an inserted sub-category never moves pictures.
    SubCategoryTable.beforeEdit = [this](Table& t) { PreviousCategory = readInteger(t, fields::CatagoryID); };
    SubCategoryTable.duringPost = [this](Table& t) {
        const qint64 category = readInteger(t, fields::CatagoryID);
        // If the sub-category was in category 3 and is now in 5, its pictures move to 5. If it is
        // still in 3, or the row was inserted, nothing happens.
        if (PreviousCategory == -1 || category == PreviousCategory)
            return;
        // The notice lives until the end of this block, covering the picture update.
        StatusNotice notice(QStringLiteral("Please Wait: Updating Pictures With New Category Infomration"));
        SetCategoryOfSubCategoryPictures(readInteger(t, fields::SubCatagoryID), category);
    };
    StorageLocationTable.afterInsert = [this](Table&) { PreviousMediaType = -1; };
    StorageLocationTable.beforeEdit = [this](Table& t) { PreviousMediaType = readInteger(t, fields::MediaType); };
    StorageLocationTable.duringPost = [this](Table& t) {
        const qint64 mediaType = readInteger(t, fields::MediaType);
        // Same rule as for sub-categories: only an edited row whose MediaType differs from the one
        // read at beforeEdit updates its pictures.
        if (PreviousMediaType == -1 || mediaType == PreviousMediaType)
            return;
        StatusNotice notice(QStringLiteral("Please Wait: Updating Pictures With New Media Type Information"));
        SetMediaTypeOfLocationPictures(readInteger(t, fields::StorageLocationID), mediaType);
    };

    // The already-catalogued check of a picture that passed the others runs
    // inside the post's transaction, after the row is written (its own ID
    // excluded); a duplicate undoes the write and is told once nothing is
    // locked any more.
    PictureInfoTable.duringPost = [this, pictureIsDuplicate](Table& t) {
        // Runs only while ValidateOnPost is set. The message is handed to abortOperation as a
        // callback rather than shown here.
        if (ValidateOnPost && pictureIsDuplicate(t))
            abortOperation([] { common::showError(QString::fromLatin1(kDuplicatePicture) + QLatin1Char('\r')); });
    };

    // An extension is listed once: looked for again inside the post's write
    // transaction, so that two workstations cannot both add it.
    FileExtensionsTable.duringPost = [this](Table& t) {
        // A new statement is built on each post. lower() on both sides makes "JPG" clash with
        // "jpg", and excluding the row's own FileExtensionID lets an existing extension be posted
        // again unchanged.
        Statement find(*m_database,
                       QStringLiteral("SELECT 1 FROM FileExtensions WHERE lower(FileExtensionDescription) = "
                                      "lower(?) AND FileExtensionID <> ?"));
        const QString extension = readText(t, fields::FileExtensionDescription);
        find.bind(1, extension);
        find.bind(2, readInteger(t, fields::FileExtensionID));
        if (find.step())
            abortOperation([extension] {
                common::showError(
                    QStringLiteral("Error: The file extension %1 is already in the list.").arg(extension));
            });
    };

    // A new rating is allowed at once to the user who made it and to every
    // user whose profile has the Supervisor flag, in the post's own
    // transaction: nobody who may see everything, nor its maker, has to
    // change the user setup and log on again before its pictures show.
    RatingTable.duringPost = [this](Table& t) {
        // Records whether this post inserted, so that afterPost knows whether to reload the
        // permitted ratings.
        m_ratingAdded = t.state() == DataSet::State::Insert;
        if (m_ratingAdded)
            AllowRatingToMakerAndSupervisors(readInteger(t, fields::RatingID));
    };
    RatingTable.afterPost = [this](Table&) {
        if (!m_ratingAdded)
            return;
        // The flag is cleared before reloading, so a later edit of a rating does not reload again.
        m_ratingAdded = false;
        LoadPermittedRatings();
        // The rating list is refreshed only while it is open and browsing, not while a row of it
        // is being edited.
        if (RatingListTable.active() && RatingListTable.state() == DataSet::State::Browse)
            RatingListTable.refresh();
    };

    // A picture posted while only found pictures are shown stays visible. It
    // is added once: a second copy would show it twice in the found lists.
    PictureInfoTable.afterPost = [this](Table& t) {
        // Only while found pictures are shown; the ID is added as its decimal text.
        if (ShowSearchResult)
            SearchResult.appendUnique(QString::number(readInteger(t, fields::PictureID)));
    };

    // Record filters.
    const std::pair<Table*, CatalogueName> described[] = {{&PlaceTable, fields::PlaceDescription},
                                                          {&CategoryTable, fields::CatagoryDescription},
                                                          {&RatingTable, fields::RatingDescription},
                                                          {&PersonTable, fields::PersonDescription},
                                                          {&SubCategoryTable, fields::SubCatagoryDescription},
                                                          {&MediaTypeTable, fields::MediaTypeDescription},
                                                          {&AlbumTable, fields::AlbumDescription},
                                                          {&PersonGroupTable, fields::PersonGroupDescription}};
    // The field name is converted to a QString and captured by value for each table's filter.
    for (const auto& [table, field] : described)
        table->onFilterRecord = [this, field = QString(field)](Table& t) { return containsFind(t, field, FindText); };
    StorageLocationTable.onFilterRecord = [this](Table& t) {
        // A location matches if any one of these seven fields contains the find text.
        for (const CatalogueName field : {fields::StorageLocationDescriptio, fields::Directory, fields::DiscLabel,
                                          fields::Tray, fields::Book, fields::Shelve, fields::LocaitonWhereStored})
            if (containsFind(t, field, FindText))
                return true;
        return false;
    };
    SearchTable.onFilterRecord = [this](Table& t) {
        // While the Search table is filtered, rows are chosen by SearchType containing
        // SearchTypeFilter, and the find text is ignored.
        if (t.filtered()) {
            const QVariant type = t.fieldValue(fields::SearchType);
            return type.isValid() && !type.isNull() && valueText(type).contains(SearchTypeFilter);
        }
        return containsFind(t, fields::SearchDescription, FindText);
    };
    UserSettingsTable.onFilterRecord = [this](Table& t) {
        // With a login name filter, only the exact upper-cased login name matches. Otherwise, rows
        // with SecurityID -1 or 1 are hidden.
        if (!LoginNameFilter.isEmpty())
            return readText(t, fields::LoginName).toUpper() == LoginNameFilter;
        const qint64 security = readInteger(t, fields::SecurityID);
        return security != -1 && security != 1;
    };
    SecurityTable.onFilterRecord = [](Table& t) {
        const qint64 security = readInteger(t, fields::SecurityID);
        // Hides the same two SecurityID values as the user settings filter.
        return security != -1 && security != 1;
    };
    PictureInfoTable.onFilterRecord = [this](Table& t) { return PictureAccepted(t); };
    // The list condition narrows the rows read, and PictureAccepted then decides each row in full.
    PictureInfoTable.listCondition = [this] { return PictureListCondition(); };
}

namespace {

// "field In (a,b,...)" over the IDs that are whole numbers; "0" for none.
QString inList(const char* field, const IdList& ids)
{
    // For example, IDs {"4", "x", "007"} give "RatingID IN (4,7)". Non-numeric entries are
    // dropped, and numbers are rewritten in plain decimal.
    QStringList numbers;
    numbers.reserve(ids.size());
    for (const QString& id : ids.items()) {
        bool isNumber = false;
        const qint64 n = id.toLongLong(&isNumber);
        if (isNumber)
            numbers << QString::number(n);
    }
    // With no numeric ID, the condition "0" admits no row through this part.
    if (numbers.isEmpty())
        return QStringLiteral("0");
    return QStringLiteral("%1 IN (%2)").arg(QLatin1String(field), numbers.join(QLatin1Char(',')));
}

}  // namespace

QString TProgramDataForm::PictureListCondition() const
{
    // The rows PictureAccepted can take: the found pictures while they are
    // shown; otherwise the permitted ratings, and a Null rating, which a
    // find text admits.
    if (ShowSearchResult)
        return inList("PictureID", SearchResult);
    // With permitted ratings {2,5}, this gives "RatingID IS NULL OR RatingID IN (2,5)". With none,
    // it gives "RatingID IS NULL OR 0", so only unrated pictures are read.
    return QStringLiteral("RatingID IS NULL OR ") + inList("RatingID", PermittedRatings);
}

bool TProgramDataForm::PictureAccepted(Table& t) const
{
    bool accepted = false;
    const QVariant rating = t.fieldValue(fields::RatingID);
    const bool hasRating = rating.isValid() && !rating.isNull();
    // With a find text, a picture is accepted if its description, its ID text or its date in
    // MM/dd/yyyy form contains the text. An unrated match is accepted, while a rated match also
    // needs a permitted rating.
    if (!FindText.isEmpty()) {
        const QVariant id = t.fieldValue(fields::PictureID);
        // A missing or unreadable date is invalid and is skipped in the date test.
        const QDate taken = valueDate(t.fieldValue(fields::DateTaken));
        accepted = containsFind(t, fields::PictureDescription, FindText)
                   || (id.isValid() && !id.isNull() && valueText(id).contains(FindText))
                   || (taken.isValid() && taken.toString(QStringLiteral("MM/dd/yyyy")).contains(FindText));
        if (accepted && hasRating)
            accepted = PermittedRatings.contains(valueInteger(rating, -1));
    } else {
        // Without a find text, unrated pictures are never accepted.
        accepted = hasRating && PermittedRatings.contains(valueInteger(rating, -1));
    }
    // While found pictures are shown, membership in SearchResult replaces everything decided
    // above, including the rating test.
    if (ShowSearchResult) {
        const QVariant id = t.fieldValue(fields::PictureID);
        if (id.typeId() == QMetaType::LongLong)
            accepted = SearchResult.contains(id.toLongLong());  // as its text would be, without making it
        else
            accepted = SearchResult.contains(id.isValid() && !id.isNull() ? valueText(id) : QString());
    }
    return accepted;
}

}  // namespace kv::data
