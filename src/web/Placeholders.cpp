/*
 * Fills the %...% placeholders of a template line with values from the current records, the run's
 * clock and its report texts. Before any value goes in, it reads the box-size and index-name
 * directives into SystemInfo. Each placeholder is a table row that pairs it with a function
 * reading a Source and with a fill mode. The person rows are declared once, in two name columns,
 * and expanded into the photographer group (B) and the person group (E). substitutionSteps
 * flattens every group, once, into a fixed order of steps that also names the person record each
 * step reads. Rows that call AddNeededPreview or PersonPageLink record a needed preview or person
 * page only when their placeholder is found in the line.
 */
#include "web/Placeholders.h"

#include "common/DateText.h"
#include "common/TextHelpers.h"
#include "data/SystemInfo.h"
#include "web/CurrentRecords.h"
#include "web/PageLinks.h"
#include "web/ValueText.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

namespace kv::web {

using common::DateTimeOrNotAvailable;
using data::TSystemInfo;

namespace {

// What a row's value is read from: the current records and, for the rows
// of the photographer and person groups, the person record of the group.
struct Source {
    const TCurrentRecords& records;
    // For steps that name no person record, SubstitutePlaceholders passes records.Person here, and
    // those rows do not read it.
    const TPersonData& person;
};

using ValueOf = QString (*)(const Source&);

// Escaped values pass through QString::toHtmlEscaped before replacing the placeholder.
enum class Fill {
    Escaped,  // plain text: HTML-escaped
    Html,     // links, image tags, comments: as they are
};

struct Row {
    const char* placeholder;
    ValueOf value = nullptr;
    Fill fill = Fill::Escaped;
};

// The photographer group (B) and the person group (E) take the same rows
// from their own person record; a group without a name has no such row.
struct PersonRow {
    const char* photographer;
    const char* person;
    ValueOf value = nullptr;
    Fill fill = Fill::Escaped;
};

// The directives: a tag followed by digits (a box size) or by a file name.
// They are taken from the line as the template has it, before any value goes
// in, so a name stops where the template's text does ("%IndexName%=a.html%X%"
// takes a.html whatever %X% becomes) and no catalogue value is ever read as
// a directive.
struct Directive {
    const char* tag;
    // Each directive sets exactly one of the two members; takeDirectives tests size first to
    // choose between a number and a name.
    qint64 TSystemInfo::*size = nullptr;
    QString TSystemInfo::*name = nullptr;
};

// takeDirectives matches these by index against its own list of tag strings, so that list and this
// table stay in step.
const Directive kDirectives[] = {
    {.tag = "%PicturePreviewSize%=", .size = &TSystemInfo::PicturePreviewSize},
    {.tag = "%IndexName%=", .name = &TSystemInfo::IndexName},
    {.tag = "%PersonPreviewSize%=", .size = &TSystemInfo::PersonPreviewSize},
};

// IDs are plain decimal, so the placeholder picture's ID becomes "-1".
QString id(qint64 value) { return QString::number(value); }
QString endTag(const Source&) { return QStringLiteral("</A>"); }

// Group A: the current picture.
const Row kPictureRows[] = {
    {.placeholder = "%PictureID%", .value = [](const Source& s) { return id(s.records.Picture.PictureID); }},
    {.placeholder = "%PictureDescription%", .value = [](const Source& s) { return s.records.Picture.Description; }},
    {.placeholder = "%PictureDateTaken%",
     .value = [](const Source& s) { return DateTimeOrNotAvailable(s.records.Picture.DateTaken); }},
    {.placeholder = "%PicturePlace%", .value = [](const Source& s) { return s.records.Place.Description; }},
    {.placeholder = "%PictureCategory%", .value = [](const Source& s) { return s.records.Category.Description; }},
    {.placeholder = "%PictureSub-Category%",
     .value = [](const Source& s) { return s.records.SubCategory.Description; }},
    {.placeholder = "%PicturePhotographer%", .value = [](const Source& s) { return s.records.Photographer.Name; }},
    {.placeholder = "%PictureRating%", .value = [](const Source& s) { return s.records.Rating.Description; }},
    {.placeholder = "%PictureMediaType%", .value = [](const Source& s) { return s.records.MediaType.Description; }},
    {.placeholder = "%PictureStorageLocation%",
     .value = [](const Source& s) { return s.records.StorageLocation.Description; }},
    {.placeholder = "%PictureFileName%", .value = [](const Source& s) { return s.records.Picture.FileName; }},
    {.placeholder = "%PictureSlide%", .value = [](const Source& s) { return s.records.Picture.Slide; }},
    {.placeholder = "%PicturePage%", .value = [](const Source& s) { return s.records.Picture.PageName; }},
    {.placeholder = "%PictureTimeIndex%", .value = [](const Source& s) { return s.records.Picture.TimeIndex; }},
    {.placeholder = "%PictureLength%", .value = [](const Source& s) { return s.records.Picture.TimeLength; }},
    {.placeholder = "%PictureComments%",
     .value = [](const Source& s) { return CommentsValue(s.records.Picture.Comments); },
     .fill = Fill::Html},
    {.placeholder = "%PicturePreviewIndex%",
     .value = [](const Source& s) { return s.records.Picture.PreviewIndexTag; },
     .fill = Fill::Html},
    {.placeholder = "%PicturePreviewDetail%",
     .value = [](const Source& s) { return s.records.Picture.PreviewDetailTag; },
     .fill = Fill::Html},
    {.placeholder = "%PicturePreviewHyperLinkStartDetail%",
     .value = [](const Source& s) { return PreviewLink(false, s.records.Picture.PictureID); },
     .fill = Fill::Html},
    {.placeholder = "%PicturePreviewHyperLinkEndDetail%", .value = endTag, .fill = Fill::Html},
    {.placeholder = "%PicturePreviewHyperLinkStartIndex%",
     .value = [](const Source& s) { return PreviewLink(true, s.records.Picture.PictureID); },
     .fill = Fill::Html},
    {.placeholder = "%PicturePreviewHyperLinkEndIndex%", .value = endTag, .fill = Fill::Html},
    {.placeholder = "%PictureDetailHyperlinkStart%",
     .value = [](const Source& s) { return PictureDetailLink(s.records.Picture.PictureID); },
     .fill = Fill::Html},
    {.placeholder = "%PictureDetailHyperlinkEnd%", .value = endTag, .fill = Fill::Html},
    {.placeholder = "%PlaceComments%",
     .value = [](const Source& s) { return CommentsValue(s.records.Place.Comments); },
     .fill = Fill::Html},
    {.placeholder = "%CategoryComments%",
     .value = [](const Source& s) { return CommentsValue(s.records.Category.Comments); },
     .fill = Fill::Html},
    {.placeholder = "%Sub-CategoryComments%",
     .value = [](const Source& s) { return CommentsValue(s.records.SubCategory.Comments); },
     .fill = Fill::Html},
};

// Groups B and E, in group B's order. Only the two image-tag rows register
// a preview for copying.
const PersonRow kPersonRows[] = {
    {"%PhotographerID%", "%PersonID%", [](const Source& s) { return id(s.person.PersonID); }},
    {"%PhotographerLastNameFirstName%", "%PersonLastNameFirstName%",
     [](const Source& s) { return s.person.LastFirst; }},
    {nullptr, "%PersonFirstLetterOfLastName%", [](const Source& s) { return s.person.LastFirst.left(1).toUpper(); }},
    {nullptr, "%PersonName%", [](const Source& s) { return s.person.Name; }},
    {"%PhotographerComments%", "%PersonComments%", [](const Source& s) { return CommentsValue(s.person.Comments); },
     Fill::Html},
    {"%PhotographerBirthday%", "%PersonBirthday%",
     [](const Source& s) { return DateTimeOrNotAvailable(s.person.Birthdate); }},
    {nullptr, "%PersonBirthMonthShort%",
     [](const Source& s) { return common::ShortMonthName(common::DesktopDate(s.person.Birthdate)); }},
    {nullptr, "%PersonBirthMonthLong%",
     [](const Source& s) { return common::MonthName(common::DesktopDate(s.person.Birthdate)); }},
    {"%PhotographerDeceased%", "%PersonDeceased%",
     [](const Source& s) { return DateTimeOrNotAvailable(s.person.DeathDate); }},
    {"%PhotographerPicturePreviewID%", "%PersonPicturePreviewID%",
     [](const Source& s) { return id(s.person.PictureID); }},
    {"%PhotographerCurrentAge%", "%PersonCurrentAge%", [](const Source& s) { return s.person.CurrentAge; }},
    {"%PhotographerAgeWhenTaken%", "%PersonAgeWhenTaken%", [](const Source& s) { return s.person.AgeWhenTaken; }},
    {"%PhotographerAgeThisYear%", "%PersonAgeThisYear%", [](const Source& s) { return s.person.AgeThisYear; }},
    {"%PhotographerGroup%", "%PersonGroup%", [](const Source& s) { return s.person.GroupName; }},
    {"%PhotographerAddress1%", "%PersonAddress1%", [](const Source& s) { return s.person.Address1; }},
    {"%PhotographerAddress2%", "%PersonAddress2%", [](const Source& s) { return s.person.Address2; }},
    {"%PhotographerCity%", "%PersonCity%", [](const Source& s) { return s.person.City; }},
    {"%PhotographerCounrty%", "%PersonCountry%", [](const Source& s) { return s.person.Country; }},
    {"%PhotographerState%", "%PersonState%", [](const Source& s) { return s.person.State; }},
    {"%PhotographerZipCode%", "%PersonZipCode%", [](const Source& s) { return s.person.ZipCode; }},
    {"%PhotographerHomePhone%", "%PersonHomePhone%", [](const Source& s) { return s.person.HomePhone; }},
    {"%PhotographerWorkPhone%", "%PersonWorkPhone%", [](const Source& s) { return s.person.WorkPhone; }},
    {"%PhotographerCellPhone%", "%PersonCellPhone%", [](const Source& s) { return s.person.CellPhone; }},
    {"%PhotographerEMailAddress%", "%PersonEMailAddress%", [](const Source& s) { return s.person.EmailLink; },
     Fill::Html},
    {"%PhotographerWebPageAddress%", "%PersonWebPageAddress%", [](const Source& s) { return s.person.WebPageLink; },
     Fill::Html},
    {"%PhotographerDetailPageHyperLinkStartIndex%", "%PersonDetailPageHyperLinkStartIndex%",
     [](const Source& s) { return PersonPageLink(true, s.person.PersonID); }, Fill::Html},
    {"%PhotographerDetailPageHyperLinkEndIndex%", "%PersonDetailPageHyperLinkEndIndex%",
     [](const Source& s) { return PersonPageLinkEnd(s.person.PersonID); }, Fill::Html},
    {"%PhotographerDetailPageHyperLinkStartDetail%", "%PersonDetailPageHyperLinkStartDetail%",
     [](const Source& s) { return PersonPageLink(false, s.person.PersonID); }, Fill::Html},
    {"%PhotographerDetailPageHyperLinkEndDetailk%", "%PersonDetailPageHyperLinkEndDetail%",
     [](const Source& s) { return PersonPageLinkEnd(s.person.PersonID); }, Fill::Html},
    {"%PhotographerPreviewHyperLinkStartIndex%", "%PersonPreviewHyperLinkStartIndex%",
     [](const Source& s) { return PreviewLink(true, s.person.PictureID); }, Fill::Html},
    {"%PhotographerPreviewHyperLinkEndIndex%", "%PersonPreviewHyperLinkEndIndex%", endTag, Fill::Html},
    {"%PhotographerPreviewHyperLinkStartDetail%", "%PersonPreviewHyperLinkStartDetail%",
     [](const Source& s) { return PreviewLink(false, s.person.PictureID); }, Fill::Html},
    {"%PhotographerPreviewHyperLinkEndDetail%", "%PersonPreviewHyperLinkEndDetail%", endTag, Fill::Html},
    {"%PhotographerPreviewIndex%", "%PersonPreviewIndex%",
     [](const Source& s) {
         // The preview is recorded before the tag is returned, whatever the tag holds, so the site
         // gets the copy the tag points at.
         AddNeededPreview(s.person.PictureID);
         return s.person.PreviewIndexTag;
     },
     Fill::Html},
    {"%PhotographerPreviewDetail%", "%PersonPreviewDetail%",
     [](const Source& s) {
         AddNeededPreview(s.person.PictureID);
         return s.person.PreviewDetailTag;
     },
     Fill::Html},
    {nullptr, "%PersonPictureComments%", [](const Source& s) { return CommentsValue(s.records.PersonPictureComments); },
     Fill::Html},
};

// Group C: rating, media type and storage location.
const Row kStorageRows[] = {
    {.placeholder = "%RatingComments%",
     .value = [](const Source& s) { return CommentsValue(s.records.Rating.Comments); },
     .fill = Fill::Html},
    {.placeholder = "%MediaTypeComments%",
     .value = [](const Source& s) { return CommentsValue(s.records.MediaType.Comments); },
     .fill = Fill::Html},
    {.placeholder = "%StorageLocationDirectory%",
     .value = [](const Source& s) { return s.records.StorageLocation.Directory; }},
    {.placeholder = "%StorageLocationDiscLabel%",
     .value = [](const Source& s) { return s.records.StorageLocation.DiscLabel; }},
    {.placeholder = "%StorageLocationTray%", .value = [](const Source& s) { return s.records.StorageLocation.Tray; }},
    {.placeholder = "%StorageLocationBook%", .value = [](const Source& s) { return s.records.StorageLocation.Book; }},
    {.placeholder = "%StorageLocationShelve%",
     .value = [](const Source& s) { return s.records.StorageLocation.Shelve; }},
    {.placeholder = "%StorageLocationLocationWhereStored%",
     .value = [](const Source& s) { return s.records.StorageLocation.LocationWhereStored; }},
    {.placeholder = "%StorageLocationComments%",
     .value = [](const Source& s) { return CommentsValue(s.records.StorageLocation.Comments); },
     .fill = Fill::Html},
};

// Group D: the page.
const Row kPageRows[] = {
    {.placeholder = "%Today%", .value = [](const Source&) { return common::ShortDateText(Generation().Now().date()); }},
    {.placeholder = "%Time%", .value = [](const Source&) { return common::LongTimeText(Generation().Now().time()); }},
    {.placeholder = "%Year%",
     .value =
         [](const Source&) {
             // The year is padded to four digits, e.g. 987 becomes "0987".
             return QStringLiteral("%1").arg(Generation().Now().date().year(), 4, 10, QLatin1Char('0'));
         }},
    {.placeholder = "%IndexHyperLinkEnd%", .value = endTag, .fill = Fill::Html},
    {.placeholder = "%IndexHyperlinkStart%", .value = [](const Source&) { return IndexLink(); }, .fill = Fill::Html},
    {.placeholder = "%NextPictureHyperLinkStart%",
     .value = [](const Source& s) { return s.records.Picture.NextLink; },
     .fill = Fill::Html},
    {.placeholder = "%NextPictureHyperLinkEnd%", .value = endTag, .fill = Fill::Html},
    {.placeholder = "%PreviousPictureHyperLinkStart%",
     .value = [](const Source& s) { return s.records.Picture.PreviousLink; },
     .fill = Fill::Html},
    {.placeholder = "%PreviousPictureHyperLinkEnd%", .value = endTag, .fill = Fill::Html},
    {.placeholder = "%BirthdayReport%", .value = [](const Source&) { return Generation().BirthdayReportText; }},
    {.placeholder = "%AddressReport%", .value = [](const Source&) { return Generation().AddressReportText; }},
    {.placeholder = "%AlbumReport%", .value = [](const Source&) { return Generation().AlbumReportText; }},
};

// Group F: the current album.
const Row kAlbumRows[] = {
    {.placeholder = "%AlbumName%", .value = [](const Source& s) { return s.records.Album.Name; }},
    {.placeholder = "%AlbumIndexTemplate%", .value = [](const Source& s) { return s.records.Album.IndexTemplate; }},
    {.placeholder = "%AlbumDetailTemplate%", .value = [](const Source& s) { return s.records.Album.DetailTemplate; }},
    {.placeholder = "%AlbumComments%",
     .value = [](const Source& s) { return CommentsValue(s.records.Album.Comments); },
     .fill = Fill::Html},
};

// Group G, after every other: the HTML5 image tags, whose alt texts hold
// catalogue text that no later row may read as a placeholder. The person
// rows take the record of their step. Each registers the preview it shows.
QString registered(qint64 pictureId, const QString& tag)
{
    // Every group G value goes through here, so any image tag that is written also records its
    // preview.
    AddNeededPreview(pictureId);
    return tag;
}

const Row kPictureImageRows[] = {
    {.placeholder = "%PictureImageIndex%",
     .value = [](const Source& s) { return registered(s.records.Picture.PictureID, s.records.Picture.ImageIndexTag); },
     .fill = Fill::Html},
    {.placeholder = "%PictureImageDetail%",
     .value = [](const Source& s) { return registered(s.records.Picture.PictureID, s.records.Picture.ImageDetailTag); },
     .fill = Fill::Html},
};
const Row kPhotographerImageRows[] = {
    {.placeholder = "%PhotographerImageIndex%",
     .value = [](const Source& s) { return registered(s.person.PictureID, s.person.ImageIndexTag); },
     .fill = Fill::Html},
    {.placeholder = "%PhotographerImageDetail%",
     .value = [](const Source& s) { return registered(s.person.PictureID, s.person.ImageDetailTag); },
     .fill = Fill::Html},
};
const Row kPersonImageRows[] = {
    {.placeholder = "%PersonImageIndex%",
     .value = [](const Source& s) { return registered(s.person.PictureID, s.person.ImageIndexTag); },
     .fill = Fill::Html},
    {.placeholder = "%PersonImageDetail%",
     .value = [](const Source& s) { return registered(s.person.PictureID, s.person.ImageDetailTag); },
     .fill = Fill::Html},
};

// A row as the substitution runs it, with the person record it reads.
struct Step {
    // The text as declared, used for the case-insensitive test and the replacement.
    QString placeholder;
    // Precomputed once, so the pre-filter in SubstitutePlaceholders can compare against the
    // upper-cased line without converting per line.
    QString upperPlaceholder;
    const Row* row;
    // Null for groups that read no person record; groups B and G's photographer rows use
    // Photographer, and group E and G's person rows use Person.
    TPersonData TCurrentRecords::*person;
};

struct Steps {
    // The Step::row pointers of groups B and E point into this vector, which lives as long as the
    // static that owns it.
    std::vector<Row> personRows;  // groups B and E as rows
    std::vector<Step> steps;
};

// Every row in substitution order: A, B, C, D, E, F, G.
const std::vector<Step>& substitutionSteps()
{
    // Built on the first call and kept for the program's life; a function-local static is
    // initialised only once, even under concurrent first calls.
    static const Steps all = [] {
        Steps s;
        // Takes one name column of kPersonRows; a row whose name is null in that column gives no
        // row, e.g. %PersonName% has no photographer form.
        auto personGroup = [](const char* PersonRow::*name) {
            std::vector<Row> rows;
            for (const PersonRow& p : kPersonRows)
                if (p.*name)
                    rows.push_back({.placeholder = p.*name, .value = p.value, .fill = p.fill});
            return rows;
        };
        const std::vector<Row> photographer = personGroup(&PersonRow::photographer);
        std::vector<Row> person = personGroup(&PersonRow::person);
        // Group E shows the person's preview ID before the death date.
        auto at = [&person](const char* placeholder) {
            return std::find_if(person.begin(), person.end(),
                                [placeholder](const Row& r) { return qstrcmp(r.placeholder, placeholder) == 0; });
        };
        // std::rotate with middle at %PersonPicturePreviewID% and last just past it moves that row
        // to where %PersonDeceased% stood and shifts the rows from there onward one place later.
        // In kPersonRows the two rows are adjacent, so they swap. Both rows must exist, with
        // Deceased first.
        std::rotate(at("%PersonDeceased%"), at("%PersonPicturePreviewID%"), at("%PersonPicturePreviewID%") + 1);

        // With room reserved for both groups, the two inserts never reallocate.
        s.personRows.reserve(photographer.size() + person.size());
        s.personRows.insert(s.personRows.end(), photographer.begin(), photographer.end());
        s.personRows.insert(s.personRows.end(), person.begin(), person.end());
        // The pointers are taken only after both inserts, and nothing is added to personRows
        // afterwards, so they stay valid.
        const Row* photographerRows = s.personRows.data();
        const Row* personRows = photographerRows + photographer.size();

        // Each step keeps the upper-cased placeholder next to the original, and the member pointer
        // naming the person record it reads.
        auto add = [&s](const Row* first, const Row* last, TPersonData TCurrentRecords::*record) {
            for (const Row* r = first; r != last; ++r)
                s.steps.push_back(
                    {QString::fromLatin1(r->placeholder), QString::fromLatin1(r->placeholder).toUpper(), r, record});
        };
        // The order of these calls is the substitution order. A row replaces text in the line as
        // earlier rows left it, so a value containing a later row's placeholder text is replaced
        // in turn.
        add(std::begin(kPictureRows), std::end(kPictureRows), nullptr);
        add(photographerRows, personRows, &TCurrentRecords::Photographer);
        add(std::begin(kStorageRows), std::end(kStorageRows), nullptr);
        add(std::begin(kPageRows), std::end(kPageRows), nullptr);
        add(personRows, personRows + person.size(), &TCurrentRecords::Person);
        add(std::begin(kAlbumRows), std::end(kAlbumRows), nullptr);
        add(std::begin(kPictureImageRows), std::end(kPictureImageRows), nullptr);
        // The photographer and person image rows share one form of value, and differ only in the
        // record they are handed.
        add(std::begin(kPhotographerImageRows), std::end(kPhotographerImageRows), &TCurrentRecords::Photographer);
        add(std::begin(kPersonImageRows), std::end(kPersonImageRows), &TCurrentRecords::Person);
        return s;
    }();
    return all.steps;
}

// A box size from a directive: 1 to the largest int, else no change.
void takeSize(QString& line, const QString& tag, qint64& target)
{
    // A failed parse leaves size at 0, which the range test below rejects.
    qint64 size = 0;
    // Only 1 to the largest int is taken: "=250" sets the size, while "=0" and "=2147483648" leave
    // the earlier value in place.
    if (common::TakeNumberTag(line, tag, size) && size >= 1 && size <= std::numeric_limits<int>::max())
        target = size;
}

void takeDirectives(QString& line)
{
    // Built once, in the order of kDirectives, so tags[i] belongs to kDirectives[i].
    static const std::vector<QString> tags = [] {
        std::vector<QString> t;
        for (const Directive& d : kDirectives)
            t.push_back(QString::fromLatin1(d.tag));
        return t;
    }();
    TSystemInfo& info = data::SystemInfo();
    for (std::size_t i = 0; i < tags.size(); ++i) {
        // Most lines hold no directive, so the parse helpers are not called for them.
        if (!line.contains(tags[i], Qt::CaseInsensitive))
            continue;
        const Directive& d = kDirectives[i];
        if (d.size)
            takeSize(line, tags[i], info.*d.size);
        else
            common::TakeNameTag(line, tags[i], info.*d.name);
    }
}

}  // namespace

void ApplyDirectives(const QStringList& lines)
{
    // Each line is a copy, so the template's lines are not changed; only the SystemInfo values a
    // directive sets are.
    for (QString line : lines)
        takeDirectives(line);
}

void SubstitutePlaceholders(QString& line)
{
    // Every placeholder and every directive tag begins with '%', so a line without one needs no
    // work.
    if (!line.contains(QLatin1Char('%')))
        return;
    // Directives are read from the template's own text before any catalogue value is inserted.
    takeDirectives(line);
    const TCurrentRecords& records = CurrentRecords();
    // The line upper-cased, made again after each replacement, answers
    // quickly for the many rows whose placeholder it does not hold.
    QString upper = line.toUpper();
    for (const Step& step : substitutionSteps()) {
        // Each row works on the line as it stands; its value is made only
        // when the line holds its placeholder (some rows register).
        if (!upper.contains(step.upperPlaceholder) || !line.contains(step.placeholder, Qt::CaseInsensitive))
            continue;
        const Row& row = *step.row;
        // Steps that name no person record get records.Person, which their rows do not read.
        const Source source{records, step.person ? records.*step.person : records.Person};
        const QString value = row.value(source);
        common::ReplaceAllText(line, step.placeholder, row.fill == Fill::Escaped ? value.toHtmlEscaped() : value);
        // The line has changed, so its upper-cased copy is made again to keep the pre-filter true
        // for the later steps.
        upper = line.toUpper();
    }
}

}  // namespace kv::web
