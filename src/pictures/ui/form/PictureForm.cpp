/*
 * The Picture Detail dialog edits the current row of PictureInfoTable through controls bound to
 * the data module's sources, with tabs for the picture, its location, comments, preview, people
 * and albums. The tables kLookups, kLinkTabs and kInsertDefaults drive the lookup rows, link tabs,
 * pick and search handlers and insert defaults. SetMode must come before showing, since
 * FormActivate, run on each show and activation, reapplies rights, location rules, preview and
 * people detail by mode. Media type and category drive the storage location and sub-category lists
 * through master links. The free functions at the end open the dialog modally and make it the bulk
 * load's pause editor.
 */
#include "pictures/ui/form/PictureForm.h"

#include "common/ui/CalendarForm.h"
#include "common/ui/ControlLocking.h"
#include "common/DateText.h"
#include "common/ui/DataControls.h"
#include "common/HelpGuide.h"
#include "common/ui/TextFit.h"
#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "common/ui/SelectFileForm.h"
#include "common/ui/ShowModal.h"
#include "common/ui/StatusWindows.h"
#include "common/ui/WindowPosition.h"
#include "data/CatalogueNames.h"
#include "data/ErrorDisplay.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "data/LoginData.h"
#include "data/Query.h"
#include "data/SystemInfo.h"
#include "pictures/FileExtensionMasks.h"
#include "pictures/ImageFiles.h"
#include "pictures/ui/PictureChoosers.h"
#include "pictures/PictureDelete.h"
#include "pictures/PictureDetail.h"
#include "pictures/Previews.h"
#include "reference/editors/ui/PickProtocol.h"
#include "pictures/ui/PreviewBox.h"
#include "pictures/ui/form/PreviewForm.h"
#include "search/QueryBuilder.h"
#include "security/SecurityData.h"
#include "storage/BulkLoad.h"
#include "storage/MediaTypeFlags.h"
#include "web/RecordLoads.h"

#include <QButtonGroup>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>

namespace kv::pictures {

namespace {

using reference::EditorKind;

// A function-local static holds the registered move window for the whole program; it stays empty
// until setPictureMoveWindow stores one, and PictureMoveAvailable and MovePicture read it.
MoveWindow& moveWindow()
{
    static MoveWindow window;
    return window;
}

// True while the table holds unposted changes; in these two states setFieldValue may go ahead
// without first calling edit().
bool editing(const data::Table& t)
{
    return t.state() == data::DataSet::State::Edit || t.state() == data::DataSet::State::Insert;
}

// One lookup of the window: its field, list, editor, question word, the
// search of its find-others button and that search's "Please Wait" text.
struct LookupDef {
    PictureLookup lookup;
    const char* caption;
    // The PictureInfoTable column the box is bound to and that currentId reads.
    const char* field;
    // The list source's column shown in the drop-down.
    const char* listField;
    // The list source's column whose value is stored in field; it can differ from field, as for
    // the photographer row, which stores PersonID in PhotograherID.
    const char* keyField;
    EditorKind editor;
    // Completes the pick question "Do you want to use %s% for the <word>?".
    const char* word;
    const char* searchField;  // FindPicturesWithAttribute; nullptr: a search of its own
    // Shown in the status window while the find-others search runs.
    const char* waitText;
};

// The array order is the order of the lookup rows on the Picture tab; Person and Album have no
// entry here and are handled by kLinkTabs.
constexpr LookupDef kLookups[] = {
    {.lookup = PictureLookup::Place,
     .caption = "Place",
     .field = "PlaceID",
     .listField = "PlaceDescription",
     .keyField = "PlaceID",
     .editor = EditorKind::Place,
     .word = "Place",
     .searchField = "PlaceID",
     .waitText = "Please Wait: Searching For Other Pictures Where Place Exists"},
    {.lookup = PictureLookup::Category,
     .caption = "Category:",
     .field = "CatagoryID",
     .listField = "CatagoryDescription",
     .keyField = "CatagoryID",
     .editor = EditorKind::Category,
     .word = "Category",
     .searchField = "CatagoryID",
     .waitText = "Please Wait: Searching For Other Pictures Where Category Exists"},
    {.lookup = PictureLookup::SubCategory,
     .caption = "Sub-Category",
     .field = "SubCatagoryID",
     .listField = "SubCatagoryDescription",
     .keyField = "SubCatagoryID",
     .editor = EditorKind::SubCategory,
     .word = "Sub-category",
     .searchField = "SubCatagoryID",
     .waitText = "Please Wait: Searching For Other Pictures Where Sub-Category Exists"},
    {.lookup = PictureLookup::Photographer,
     .caption = "Photographer",
     .field = "PhotograherID",
     .listField = "PersonDescription",
     .keyField = "PersonID",
     .editor = EditorKind::Person,
     .word = "Photographer",
     .searchField = "PhotograherID",
     .waitText = "Please Wait: Searching For Other Pictures Where Photographer Exists"},
    {.lookup = PictureLookup::Rating,
     .caption = "Rating:",
     .field = "RatingID",
     .listField = "RatingDescription",
     .keyField = "RatingID",
     .editor = EditorKind::Rating,
     .word = "Rating",
     .searchField = "RatingID",
     .waitText = "Please Wait: Searching For Other Pictures Where Rating Exists"},
    {.lookup = PictureLookup::MediaType,
     .caption = "Media Type:",
     .field = "MediaTypeID",
     .listField = "MediaTypeDescription",
     .keyField = "MediaTypeID",
     .editor = EditorKind::MediaType,
     .word = "Media Type",
     .searchField = "MediaTypeID",
     .waitText = "Please Wait: Searching For Other Pictures Where Media Type Exists"},
    {.lookup = PictureLookup::StorageLocation,
     .caption = "Storage Location:",
     .field = "StorageLocationID",
     .listField = "StorageLocationDescriptio",
     .keyField = "StorageLocationID",
     .editor = EditorKind::StorageLocation,
     .word = "Storage Location",
     .searchField = "StorageLocationID",
     .waitText = "Please Wait: Searching For Other Pictures Where Storage Location Exists"},
};

// Linear scan over kLookups; a lookup with no entry, such as Person or Album, gets the first
// (Place) entry.
const LookupDef& lookupDef(PictureLookup lookup)
{
    for (const LookupDef& d : kLookups)
        if (d.lookup == lookup)
            return d;
    return kLookups[0];
}

// Maps each lookup to the data module's list source; Photographer and Person share PersonSource.
// The final nullptr is reached only by a value outside the listed cases.
data::DataSource* listSourceOf(data::TProgramDataForm& dm, PictureLookup lookup)
{
    switch (lookup) {
    case PictureLookup::Place: return &dm.PlaceSource;
    case PictureLookup::Category: return &dm.CategorySource;
    case PictureLookup::SubCategory: return &dm.SubCategorySource;
    case PictureLookup::Photographer: return &dm.PersonSource;
    case PictureLookup::Rating: return &dm.RatingSource;
    case PictureLookup::MediaType: return &dm.MeditaTypeSource;
    case PictureLookup::StorageLocation: return &dm.StorageLocationSource;
    case PictureLookup::Person: return &dm.PersonSource;
    case PictureLookup::Album: return &dm.AlbumSource;
    }
    return nullptr;
}

// The settings defaults "Insert" applies, each only when its row exists.
struct InsertDefault {
    const char* field;
    // Pointer to the TSystemInfo member holding the default id, read as info.*setting;
    // InsertBtnClick treats -1 as no default.
    qint64 data::TSystemInfo::*setting;
    // The table name put in quotes in rowExists' query.
    const char* tableFile;
    const char* key;
};

// Six defaults; the sub-category has no entry, so a new picture starts without one.
constexpr InsertDefault kInsertDefaults[] = {
    {.field = "PlaceID", .setting = &data::TSystemInfo::DefaultPlaceID, .tableFile = "Place.db", .key = "PlaceID"},
    {.field = "CatagoryID",
     .setting = &data::TSystemInfo::DefaultCatagoryID,
     .tableFile = "Catagory.db",
     .key = "CatagoryID"},
    {.field = "PhotograherID",
     .setting = &data::TSystemInfo::DefaultPhotographerID,
     .tableFile = "Person.db",
     .key = "PersonID"},
    {.field = "RatingID", .setting = &data::TSystemInfo::DefaultRatingID, .tableFile = "Rating.db", .key = "RatingID"},
    {.field = "MediaTypeID",
     .setting = &data::TSystemInfo::DefaultMediaTypeID,
     .tableFile = "MediaType.db",
     .key = "MediaTypeID"},
    {.field = "StorageLocationID",
     .setting = &data::TSystemInfo::DefaultStorageLocationID,
     .tableFile = "StorageLocation.db",
     .key = "StorageLocationID"},
};

// For key PlaceID, table Place.db and id 12 the query reads Select PlaceID From "Place.db" Where
// PlaceID = 12; any returned row counts as existing.
bool rowExists(data::TProgramDataForm& dm, const char* tableFile, const char* key, qint64 id)
{
    data::Query q(dm.KestrelviewDatabase());
    q.addLine(QStringLiteral("Select %1 From \"%2\" Where %1 = %3")
                  .arg(QString::fromLatin1(key), QString::fromLatin1(tableFile))
                  .arg(id));
    q.open();
    return !q.isEmpty();
}

// Creates an edit owned by parent and bound to one field of source.
common::DBEdit* boundEdit(QWidget* parent, data::DataSource* source, const char* field)
{
    auto* e = new common::DBEdit(parent);
    e->setDataSource(source);
    e->setDataField(QString::fromLatin1(field));
    return e;
}

// Fixed at 32 pixels wide, the size of the "..." and "?" buttons beside a field.
QPushButton* smallButton(const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setFixedWidth(32);
    return b;
}

// The first widget gets stretch 1 and takes the spare width, the others keep their natural width;
// the layout has no parent until the caller adds it to a form row.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets)
{
    auto* r = new QHBoxLayout;
    bool first = true;
    for (QWidget* w : widgets) {
        r->addWidget(w, first ? 1 : 0);
        first = false;
    }
    return r;
}

// Looks the user id up in the database on each call.
QString userName(data::TProgramDataForm& dm, qint64 user) { return data::UserNameOf(dm.KestrelviewDatabase(), user); }

// The two link tabs: table, grid columns, lookup, editor and question,
// search, texts.
struct LinkTabDef {
    TPictureForm::LinkTab tab;
    const char* caption;
    // The link row's own key, shown read-only in the detail and as the grid's first column.
    const char* idField;
    const char* idCaption;
    // The link row's column holding the picture it belongs to, shown read-only.
    const char* pictureField;
    const char* lookupCaption;
    // The column the detail's combo box writes and the id LinkOthersClick searches with.
    const char* lookupField;
    const char* listField;
    const char* keyField;
    // The grid's second column, beside the id.
    const char* gridField;
    const char* gridTitle;
    // The user id column shown as a name under the detail.
    const char* modifiedByField;
    const char* modifiedDateField;
    const char* modifiedByCaption;
    EditorKind editor;
    // The confirmation text handed to PickIntoField when an editor pick is stored.
    const char* question;
    const char* deleteQuestion;
    const char* waitText;
};

// linkTabDef picks entries by index, so People must stay first and Album second.
constexpr LinkTabDef kLinkTabs[] = {
    {.tab = TPictureForm::LinkTab::People,
     .caption = "P&eople",
     .idField = "PicturePeopleID",
     .idCaption = "Picture People ID:",
     .pictureField = "PictureID",
     .lookupCaption = "Person:",
     .lookupField = "PersonID",
     .listField = "PersonDescription",
     .keyField = "PersonID",
     .gridField = "PersonName",
     .gridTitle = "Person",
     .modifiedByField = "PicturePeopleModifedBy",
     .modifiedDateField = "PicturePeopleModifedDate",
     .modifiedByCaption = "Modified By:",
     .editor = EditorKind::Person,
     .question = "Do you want to use %s% for the Person?",
     .deleteQuestion = "Are you sure you want to delete this Person for this Picture?",
     .waitText = "Please Wait: Searching For Other Pictures Where Person Exists!"},
    {.tab = TPictureForm::LinkTab::Album,
     .caption = "&Album",
     .idField = "AlbumListID",
     .idCaption = "Album List ID:",
     .pictureField = "AlbumPictureID",
     .lookupCaption = "Album:",
     .lookupField = "AlbumID",
     .listField = "AlbumDescription",
     .keyField = "AlbumID",
     .gridField = "AlbumDescription",
     .gridTitle = "Album Description",
     .modifiedByField = "AlbumListModifiedBy",
     .modifiedDateField = "AlbumListModifiedDate",
     .modifiedByCaption = "ModifiedBy:",
     .editor = EditorKind::Album,
     .question = "Do you want to use %s% for the Album?",
     .deleteQuestion = "Are you sure you want to delete this album for this Picture?",
     .waitText = "Please Wait: Searching For Other Pictures Where Album Exists"},
};

// Every tab other than People gets the Album entry.
const LinkTabDef& linkTabDef(TPictureForm::LinkTab tab)
{
    return tab == TPictureForm::LinkTab::People ? kLinkTabs[0] : kLinkTabs[1];
}

// SearchResult set aside for the move window and given back exactly,
// whatever happens meanwhile.
class SearchResultAside {
public:
    explicit SearchResultAside(data::TProgramDataForm& dm)
        : m_dm(dm)
        , m_saved(dm.SearchResult)
    {
    }
    ~SearchResultAside() { m_dm.SearchResult = m_saved; }
    SearchResultAside(const SearchResultAside&) = delete;
    SearchResultAside& operator=(const SearchResultAside&) = delete;

private:
    data::TProgramDataForm& m_dm;
    data::IdList m_saved;
};

}  // namespace

// One lookup row's widgets, found again by lookup through lookupBox, pickButton and findButton.
struct TPictureForm::Lookup {
    PictureLookup lookup;
    common::DBLookupComboBox* box;
    QPushButton* pick;
    QPushButton* find;  // nullptr for none
};

// Installs the new callback and returns the previous one so a caller can put it back; an empty
// MoveWindow makes Move unavailable.
MoveWindow setPictureMoveWindow(MoveWindow window)
{
    MoveWindow previous = std::move(moveWindow());
    moveWindow() = std::move(window);
    return previous;
}

bool PictureMoveAvailable() { return static_cast<bool>(moveWindow()); }

// The move window works on SearchResult, so inside the braces the list holds only this picture and
// is restored as aside is destroyed at the closing brace.
void MovePicture(data::TProgramDataForm& dm, qint64 pictureId, QWidget* owner)
{
    if (!moveWindow())
        return;
    {
        SearchResultAside aside(dm);
        dm.SearchResult.clear();
        dm.SearchResult.append(pictureId);
        // A rejected dialog shows "Operation Canceled"; any other result shows nothing.
        const int result = moveWindow()(owner);
        if (result == QDialog::Rejected)
            common::showInformation(QStringLiteral("Operation Canceled"));
        // The storage location list is reattached to its master whatever the move window returned.
        dm.StorageLocationTable.attachMaster();
    }
    // The picture table is read again once SearchResult has its former contents back.
    dm.PictureInfoTable.refresh();
}

TPictureForm::TPictureForm(data::TProgramDataForm& dm, QWidget* parent)
    : TCloseStepDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("PictureForm"));
    setWindowTitle(QStringLiteral("Picture Detail"));
    setProperty("helpContext", 7700);
    data::DataSource* source = &dm.PictureInfoSource;
    m_tabs = new QTabWidget(this);

    // Picture tab.
    auto* picture = new QWidget(m_tabs);
    auto* pictureRows = new QFormLayout(picture);
    // The key is shown but never edited here.
    auto* id = boundEdit(picture, source, "PictureID");
    common::SetEditReadOnly(id, true);
    pictureRows->addRow(QStringLiteral("Picture ID:"), id);
    m_description = boundEdit(picture, source, "PictureDescription");
    m_copy = new QPushButton(QStringLiteral("Copy"), picture);
    pictureRows->addRow(QStringLiteral("Description:"), row({m_description, m_copy}));
    m_dateTaken = boundEdit(picture, source, "DateTaken");
    m_dateButton = smallButton(QStringLiteral("..."), picture);
    pictureRows->addRow(QStringLiteral("Date Taken:"), row({m_dateTaken, m_dateButton}));
    // One row per kLookups entry in array order: the box is bound both to its list source and to
    // the picture's field, watched for focus changes, and registered in m_lookups and
    // m_fieldControls.
    for (const LookupDef& d : kLookups) {
        auto* box = new common::DBLookupComboBox(picture);
        box->setListSource(listSourceOf(dm, d.lookup));
        box->setKeyField(QString::fromLatin1(d.keyField));
        box->setListField(QString::fromLatin1(d.listField));
        box->setDataSource(source);
        box->setDataField(QString::fromLatin1(d.field));
        // Focus in and out on these boxes drive the dependent list linking and media type and
        // category following in eventFilter.
        box->installEventFilter(this);
        auto* pick = smallButton(QStringLiteral("..."), picture);
        auto* find = smallButton(QStringLiteral("?"), picture);
        find->setToolTip(QStringLiteral("In Other Pictures"));
        pictureRows->addRow(QString::fromLatin1(d.caption), row({box, pick, find}));
        m_lookups.push_back({d.lookup, box, pick, find});
        m_fieldControls.emplace_back(QString::fromLatin1(d.field), box);
        // Each lambda captures its lookup by value, so a button always acts on its own row.
        connect(pick, &QPushButton::clicked, this, [this, l = d.lookup] { PickBtnClick(l); });
        connect(find, &QPushButton::clicked, this, [this, l = d.lookup] { FindOthersClick(l); });
    }
    // activated fires on the user's choice from the list, not on programmatic changes, so choosing
    // another media type or category follows at once rather than only on leaving the box.
    connect(lookupBox(PictureLookup::MediaType), &QComboBox::activated, this, &TPictureForm::MediaTypeLeft);
    connect(lookupBox(PictureLookup::Category), &QComboBox::activated, this, &TPictureForm::CategoryLeft);
    m_tabs->addTab(picture, QStringLiteral("Pic&ture"));

    // Location tab.
    auto* location = new QWidget(m_tabs);
    auto* locationRows = new QFormLayout(location);
    // Kept so applyLocationFields and locationRowShown can show and hide rows by index; the six
    // rows added below, file name to length, are the indexes 0 to 5 they use.
    m_locationRows = locationRows;
    m_fileName = boundEdit(location, source, "FileName");
    m_fileButton = smallButton(QStringLiteral("..."), location);
    locationRows->addRow(QStringLiteral("File Name:"), row({m_fileName, m_fileButton}));
    m_slide = boundEdit(location, source, "Slide");
    locationRows->addRow(QStringLiteral("Slide:"), m_slide);
    m_page = boundEdit(location, source, "PageName");
    locationRows->addRow(QStringLiteral("Page:"), m_page);
    m_location = boundEdit(location, source, "PictureLocation");
    locationRows->addRow(QStringLiteral("Picture Location:"), m_location);
    m_timeIndex = boundEdit(location, source, "TimeIndex");
    locationRows->addRow(QStringLiteral("Time Index:"), m_timeIndex);
    m_timeLength = boundEdit(location, source, "TimeLength");
    locationRows->addRow(QStringLiteral("Length:"), m_timeLength);
    m_tabs->addTab(location, QStringLiteral("&Location"));

    // Comments tab.
    auto* comments = new QWidget(m_tabs);
    auto* commentRows = new QFormLayout(comments);
    m_comments = new common::DBMemo(comments);
    m_comments->setDataSource(source);
    m_comments->setDataField(QStringLiteral("PictureComments"));
    commentRows->addRow(QStringLiteral("Comments:"), m_comments);
    m_tabs->addTab(comments, QStringLiteral("C&omments"));

    // Preview tab.
    auto* previewTab = new QWidget(m_tabs);
    auto* previewRows = new QHBoxLayout(previewTab);
    auto* previewGroup = new QGroupBox(QStringLiteral("Preview"), previewTab);
    auto* previewInner = new QVBoxLayout(previewGroup);
    m_preview = new QLabel(previewGroup);
    m_preview->installEventFilter(this);
    // The label is as large as the box loadPreview fits into, kDetailViewBox by 264.
    m_preview->setFixedSize(kDetailViewBox, 264);
    m_preview->setAlignment(Qt::AlignCenter);
    m_noPreview = new QLabel(QStringLiteral("No Preview Available"), previewGroup);
    m_noPreview->setAlignment(Qt::AlignCenter);
    previewInner->addWidget(m_preview);
    previewInner->addWidget(m_noPreview);
    auto* previewSide = new QVBoxLayout;
    m_addPreview = new QPushButton(QStringLiteral("Add Preview"), previewTab);
    m_rotateGroup = new QGroupBox(QStringLiteral("Rotate Image"), previewTab);
    m_rotate = new QButtonGroup(this);
    auto* rotateRows = new QVBoxLayout(m_rotateGroup);
    const char* rotateCaptions[] = {"Rotate 0 Degrees", "Rotate 90 Degrees", "Rotate 180 Degrees",
                                    "Rotate 270 Degrees"};
    // Button ids 0 to 3 are the items RotateClick uses as indexes into kRotateAngles.
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(rotateCaptions[i]), m_rotateGroup);
        m_rotate->addButton(b, i);
        rotateRows->addWidget(b);
    }
    // Rotation is enabled only once a file is known, by ChooseFile or SetBulkPictureFile, and
    // disabled again when the record moves or a new one is inserted.
    m_rotateGroup->setEnabled(false);
    connect(m_rotate, &QButtonGroup::idClicked, this, &TPictureForm::RotateClick);
    previewSide->addWidget(m_addPreview);
    previewSide->addWidget(m_rotateGroup);
    previewSide->addStretch();
    previewRows->addWidget(previewGroup);
    previewRows->addLayout(previewSide);
    m_tabs->addTab(previewTab, QStringLiteral("&Preview"));
    // The link tabs follow the preview tab in kLinkTabs order, People then Album.
    for (const LinkTabDef& d : kLinkTabs)
        m_tabs->addTab(buildLinkTab(d.tab), QString::fromLatin1(d.caption));

    // Below the tabs.
    auto* modifiedRow = new QHBoxLayout;
    m_modifiedByLabel = new QLabel(QStringLiteral("Modified By:"), this);
    // Not bound to a field: the table holds a user id, and showModifiedBy writes the user's name
    // here.
    m_modifiedBy = new common::DBEdit(this);
    common::SetEditReadOnly(m_modifiedBy, true);
    m_modifiedDate = boundEdit(this, source, "PictureModifiedDate");
    common::SetEditReadOnly(m_modifiedDate, true);
    common::FitWidthToText(m_modifiedBy, common::TypicalUserNameText());
    common::FitWidthToText(m_modifiedDate, common::WidestDateTimeText());
    m_prior = new QPushButton(QStringLiteral("<"), this);
    m_next = new QPushButton(QStringLiteral(">"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{m_modifiedByLabel, m_modifiedBy, m_modifiedDate})
        modifiedRow->addWidget(w);
    modifiedRow->addStretch();
    modifiedRow->addWidget(m_prior);
    modifiedRow->addWidget(m_next);
    auto* buttons = new QHBoxLayout;
    // In the order of Button.
    for (const char* caption : {"Help", "Continue", "Abort", "Delete", "Insert", "Save", "Close", "Move"}) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        m_buttons.push_back(b);
        buttons->addWidget(b);
    }
    // Continue and Abort show only in a bulk pause, as set by SetMode.
    button(Button::Continue)->hide();
    button(Button::Abort)->hide();
    // Enter in a field presses Save, which posts the row.
    button(Button::Save)->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(modifiedRow);
    layout->addLayout(buttons);

    // Completes the field-to-control map that control() searches; the lookup boxes were added in
    // the loop above.
    m_fieldControls.insert(m_fieldControls.end(), {{QStringLiteral("PictureDescription"), m_description},
                                                   {QStringLiteral("DateTaken"), m_dateTaken},
                                                   {QStringLiteral("FileName"), m_fileName},
                                                   {QStringLiteral("Slide"), m_slide},
                                                   {QStringLiteral("PageName"), m_page},
                                                   {QStringLiteral("PictureLocation"), m_location},
                                                   {QStringLiteral("TimeIndex"), m_timeIndex},
                                                   {QStringLiteral("TimeLength"), m_timeLength},
                                                   {QStringLiteral("PictureComments"), m_comments}});

    connect(m_copy, &QPushButton::clicked, this, &TPictureForm::CopyBtnClick);
    connect(m_dateButton, &QPushButton::clicked, this, &TPictureForm::DateBtnClick);
    connect(m_fileButton, &QPushButton::clicked, this, &TPictureForm::FileBtnClick);
    connect(m_addPreview, &QPushButton::clicked, this, &TPictureForm::AddPreviewClick);
    connect(m_prior, &QPushButton::clicked, this, &TPictureForm::PriorClick);
    connect(m_next, &QPushButton::clicked, this, &TPictureForm::NextClick);
    connect(button(Button::Continue), &QPushButton::clicked, this, &TPictureForm::ContinueClick);
    connect(button(Button::Abort), &QPushButton::clicked, this, &TPictureForm::AbortClick);
    connect(button(Button::Delete), &QPushButton::clicked, this, &TPictureForm::DeleteBtnClick);
    connect(button(Button::Insert), &QPushButton::clicked, this, &TPictureForm::InsertBtnClick);
    connect(button(Button::Save), &QPushButton::clicked, this, &TPictureForm::SaveBtnClick);
    connect(button(Button::Close), &QPushButton::clicked, this, &QWidget::close);
    connect(button(Button::Move), &QPushButton::clicked, this, &TPictureForm::MoveClick);
    // The user who last changed the picture, also for the row the window opens on.
    const auto showModifiedBy = [this] {
        if (!m_applying && !m_closing)
            m_modifiedBy->setText(userName(m_dm, currentId(QStringLiteral("PictureModifiedBy"))));
    };
    connect(source, &data::DataSource::recordChanged, this, showModifiedBy);
    showModifiedBy();
    // The people detail follows each move in the people grid, until closing begins.
    connect(&dm.PicturePeopleSource, &data::DataSource::recordChanged, this, [this] {
        if (!m_closing)
            refreshPeopleDetail();
    });

    // Set here as a replaceable member and called by AddPreviewClick; a mask such as *.png is
    // listed as *.png *.PNG in the All entry.
    chooseImageFile = [this](const QString& directory, const QString& proposed) {
        // Qt's filter form; upper-case extensions are listed too, as on a
        // file system that ignores case.
        QStringList patterns;
        for (const QString& mask : common::MaskListItems(common::PictureFileMask()))
            patterns << mask << mask.toUpper();
        return QFileDialog::getOpenFileName(
            this, QString(), QDir(directory).filePath(proposed),
            QStringLiteral("All (") + patterns.join(QLatin1Char(' '))
                + QStringLiteral(");;JPEG Image File (*.jpg *.JPG);;"
                                 "JPEG Image File (*.jpeg *.JPEG);;Bitmaps (*.bmp *.BMP)"));
    };

    // Owned by the dialog, so it lives exactly as long as the window.
    new common::TSaveFormPosition(this, QStringLiteral("Picture Detail"));
    // The remembered ids are what follow compares against; currentId gives -1 when the table has
    // no row.
    m_rememberedMediaType = currentId(QStringLiteral("MediaTypeID"));
    m_rememberedCategory = currentId(QStringLiteral("CatagoryID"));
    // Until a box is entered the storage locations and sub-categories of
    // every media type and category are listed, so that the picture's own
    // show from the first display on; entering a box narrows its list.
    linkLocations(false);
    linkSubCategories(false);
    m_modifiedBy->setText(userName(m_dm, currentId(QStringLiteral("PictureModifiedBy"))));
    resize(640, 560);
}

TPictureForm::~TPictureForm() = default;

data::Table& TPictureForm::table() const { return m_dm.PictureInfoTable; }

// Either the add or the edit right unlocks every change control, for new and existing rows alike.
bool TPictureForm::mayChange() const
{
    const security::TSecurityData& r = security::SecurityData();
    return r.CanAddPicture || r.CanEditPicture;
}

// Gives -1 when the table is closed, or empty outside an insert; during an insert the new row is
// read even though the table may count as empty.
qint64 TPictureForm::currentId(const QString& field) const
{
    const data::Table& t = table();
    if (!t.active() || (t.isEmpty() && t.state() != data::DataSet::State::Insert))
        return -1;
    return data::readInteger(t, field);
}

// Linear search of m_fieldControls; nullptr for a field without a control.
QWidget* TPictureForm::control(const QString& field) const
{
    for (const auto& [name, w] : m_fieldControls)
        if (name == field)
            return w;
    return nullptr;
}

// Linear search of the lookup rows; nullptr for Person and Album, which have no row here, as in
// the two searches below.
common::DBLookupComboBox* TPictureForm::lookupBox(PictureLookup lookup) const
{
    for (const Lookup& l : m_lookups)
        if (l.lookup == lookup)
            return l.box;
    return nullptr;
}

QPushButton* TPictureForm::pickButton(PictureLookup lookup) const
{
    for (const Lookup& l : m_lookups)
        if (l.lookup == lookup)
            return l.pick;
    return nullptr;
}

QPushButton* TPictureForm::findButton(PictureLookup lookup) const
{
    for (const Lookup& l : m_lookups)
        if (l.lookup == lookup)
            return l.find;
    return nullptr;
}

// QButtonGroup gives -1 when no button is checked.
int TPictureForm::rotateItem() const { return m_rotate->checkedId(); }

// An item outside 0 to 3 has no button and is ignored; checking from code does not emit idClicked,
// so RotateClick does not run.
void TPictureForm::setRotateItem(int item)
{
    if (QAbstractButton* b = m_rotate->button(item))
        b->setChecked(true);
}

// FormActivate and applyLocationFields read m_mode and m_bulk, so this must run before the window
// is shown; openOn calls it first.
void TPictureForm::SetMode(PictureFormMode mode)
{
    m_mode = mode;
    m_bulk = mode == PictureFormMode::BulkPause;
    const bool stepping = mode == PictureFormMode::Browse;
    m_prior->setVisible(stepping);
    m_next->setVisible(stepping);
    button(Button::Continue)->setVisible(m_bulk);
    button(Button::Abort)->setVisible(m_bulk);
    if (mode == PictureFormMode::Single)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

// The bulk load supplies the file, so rotating is possible at once, without ChooseFile.
void TPictureForm::SetBulkPictureFile(const QString& pictureFile, bool showPreviewWindow)
{
    m_pictureFile = pictureFile;
    m_showPreviewWindow = showPreviewWindow;
    m_rotateGroup->setEnabled(true);
    // The bulk load stored the turn that shows the file upright.
    setRotateItem(RotateItemOf(static_cast<int>(data::readInteger(table(), data::fields::RotateImage))));
}

// Each show reapplies rights and display state through FormActivate.
void TPictureForm::showEvent(QShowEvent* event)
{
    TCloseStepDialog::showEvent(event);
    FormActivate();
}

// Also reapplied each time the window becomes active again, for example after a child dialog
// closes, but not once closing has begun.
void TPictureForm::changeEvent(QEvent* event)
{
    TCloseStepDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_closing)
        FormActivate();
}

// Button states follow the user's rights first and the mode then narrows them;
// applyEditPermission, the preview and the people detail come last so they see the final state.
void TPictureForm::FormActivate()
{
    const security::TSecurityData& r = security::SecurityData();
    const bool change = mayChange();
    // Set back here because postNewPictureForLinks turns validation off around its own post.
    m_dm.ValidateOnPost = true;
    button(Button::Help)->setEnabled(common::HelpAvailable());
    button(Button::Save)->setEnabled(change);
    m_addPreview->setEnabled(change && data::SystemInfo().ShowPreview);
    button(Button::Insert)->setEnabled(r.CanAddPicture);
    button(Button::Delete)->setEnabled(r.CanDeletePicture);
    button(Button::Move)->setEnabled(r.CanMoveLocations && PictureMoveAvailable());
    for (QWidget* w : std::initializer_list<QWidget*>{m_modifiedByLabel, m_modifiedBy, m_modifiedDate})
        w->setVisible(r.CanViewModified);
    // "Move" and "Insert" only while the record can be stepped.
    if (m_mode != PictureFormMode::Browse) {
        button(Button::Move)->setEnabled(false);
        button(Button::Insert)->setEnabled(false);
    }
    // linkButton matches captions exactly, ampersand included, so these texts must equal those
    // given in buildLinkTab.
    for (LinkTab tab : {LinkTab::People, LinkTab::Album}) {
        linkButton(tab, QStringLiteral("Save"))->setEnabled(change);
        linkButton(tab, QStringLiteral("&Insert"))->setEnabled(r.CanAddPicture);
        linkButton(tab, QStringLiteral("Delete"))->setEnabled(r.CanDeletePicture);
        linkButton(tab, QStringLiteral("In Other Pictures"))->setEnabled(m_mode == PictureFormMode::Browse);
    }
    linkButton(LinkTab::People, QStringLiteral("Set Default Picture"))->setEnabled(r.CanAddPerson || r.CanEditPerson);
    for (QWidget* w : m_linkModified)
        w->setVisible(r.CanViewModified);
    applyEditPermission();
    loadPreview();
    refreshPeopleDetail();
    // The companion preview opens only when the bulk load asked for it and no preview window is
    // already open.
    if (m_showPreviewWindow && !TPicturePreviewForm::openWindow())
        ShowPreviewCompanion(m_dm, this, currentId(QStringLiteral("PictureID")));
}

// Without the add or edit right every editable control, the link details included, is read-only;
// applyLocationFields then adds the media type's rules for the location tab.
void TPictureForm::applyEditPermission()
{
    const bool locked = !mayChange();
    for (QWidget* w : std::initializer_list<QWidget*>{m_description, m_dateTaken, m_comments})
        common::SetEditReadOnly(w, locked);
    for (const Lookup& l : m_lookups)
        common::SetEditReadOnly(l.box, locked);
    // These controls come from buildLinkTab, which the constructor runs, so they exist before any
    // activation.
    for (QWidget* w : std::initializer_list<QWidget*>{m_personBox, m_albumBox, m_peopleComments})
        common::SetEditReadOnly(w, locked);
    for (QPushButton* b : {m_copy, m_dateButton})
        b->setEnabled(!locked);
    applyLocationFields(false);
}

// m_applying keeps the method from running again while it writes fields, and recordChanged
// handlers check it too; the method does nothing without an open table or once closing has begun.
void TPictureForm::applyLocationFields(bool clear)
{
    if (m_applying || m_closing || !table().active())
        return;
    m_applying = true;
    const bool change = mayChange();
    // Without a media type, or one that names no row, nothing is closed and
    // nothing cleared.
    std::optional<storage::OpenFields> rules;
    // The rules are read only when there is a row, being edited or present.
    if (editing(table()) || !table().isEmpty())
        rules = storage::LocationFieldRules(*m_dm.KestrelviewDatabase(), table().fieldValue(data::fields::MediaTypeID));
    const storage::OpenFields open = rules.value_or(storage::OpenFields{});
    // The six fields in the order of the location tab's rows.
    const struct {
        QWidget* control;
        bool open;
        const char* field;
    } fields[] = {
        {m_fileName, open.fileName, "FileName"},    {m_slide, open.slide, "Slide"},
        {m_page, open.pageAndLocation, "PageName"}, {m_location, open.pageAndLocation, "PictureLocation"},
        {m_timeIndex, open.timeIndex, "TimeIndex"}, {m_timeLength, open.timeIndex, "TimeLength"},
    };
    // The form layout's row index, which works only while the location tab holds exactly these six
    // rows from index 0.
    int row = 0;
    for (const auto& f : fields) {
        // A field is writable only when the user may change the picture and the media type uses
        // it; its row is hidden when unused, whatever the user's rights.
        common::SetEditReadOnly(f.control, !(change && f.open));
        m_locationRows->setRowVisible(row++, f.open);
    }
    m_fileButton->setEnabled(change && open.fileName);
    // Clearing happens only on request, with the right to change and known rules: each closed
    // field holding a value is set to null, opening an edit when needed, and a field whose edit
    // fails is left as is.
    if (clear && change && rules) {
        data::Table& t = table();
        for (const auto& f : fields)
            if (!f.open && !t.isNull(QString::fromLatin1(f.field)) && (editing(t) || t.edit()))
                t.setFieldValue(QString::fromLatin1(f.field), QVariant());
    }
    // In a bulk pause the bulk load fixed the file name, media type and storage location, so these
    // are locked and disabled after, and over, the rules above.
    if (m_bulk) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_fileName, lookupBox(PictureLookup::MediaType),
                                                          lookupBox(PictureLookup::StorageLocation)}) {
            common::SetEditReadOnly(w, true);
            w->setEnabled(false);
        }
        m_fileButton->setEnabled(false);
    }
    // A slide show running behind the window indexes SearchResult: no
    // search may change it then, nor during a bulk load.
    const bool finds = m_mode == PictureFormMode::Browse;
    for (const Lookup& l : m_lookups)
        if (l.find)
            l.find->setEnabled(finds);
    m_applying = false;
}

// Gives false for a control that is not one of the six location fields.
bool TPictureForm::locationRowShown(QWidget* control) const
{
    const QWidget* rows[] = {m_fileName, m_slide, m_page, m_location, m_timeIndex, m_timeLength};
    for (int row = 0; row < 6; ++row)
        if (rows[row] == control)
            return m_locationRows->isRowVisible(row);
    return false;
}

// Unlinked, the list shows every storage location; linking first moves MediaTypeTable to the
// picture's media type, when it has one, so the attached list is narrowed to it.
void TPictureForm::linkLocations(bool link)
{
    data::Table& locations = m_dm.StorageLocationTable;
    if (!link) {
        locations.detachMaster();
        return;
    }
    const qint64 type = currentId(QStringLiteral("MediaTypeID"));
    if (type >= 0)
        m_dm.MediaTypeTable.locate(data::fields::MediaTypeID, type);
    locations.attachMaster();
}

// Same as linkLocations for sub-categories, with CategoryTable as the master.
void TPictureForm::linkSubCategories(bool link)
{
    data::Table& subs = m_dm.SubCategoryTable;
    if (!link) {
        subs.detachMaster();
        return;
    }
    const qint64 category = currentId(QStringLiteral("CatagoryID"));
    if (category >= 0)
        m_dm.CategoryTable.locate(data::fields::CatagoryID, category);
    subs.attachMaster();
}

// The media type or category changed: the storage location or sub-category
// chosen for the old one goes.
void TPictureForm::follow(PictureLookup lookup)
{
    if (m_closing || !table().active())
        return;
    const bool media = lookup == PictureLookup::MediaType;
    const QString field = QString::fromLatin1(media ? "MediaTypeID" : "CatagoryID");
    qint64& remembered = media ? m_rememberedMediaType : m_rememberedCategory;
    // Detaching first means an unchanged value leaves the list unfiltered, as the constructor left
    // it.
    media ? linkLocations(false) : linkSubCategories(false);
    const qint64 now = currentId(field);
    const bool changed = now != remembered;
    // For example, with media type 3 remembered and 5 now chosen: locations are linked to 5,
    // StorageLocationID is set to null, 5 is remembered, and applyLocationFields(true) clears the
    // fields type 5 does not use.
    if (changed) {
        media ? linkLocations(true) : linkSubCategories(true);
        const QString dependent = QString::fromLatin1(media ? "StorageLocationID" : "SubCatagoryID");
        // The dependent value is cleared only when it holds one, opening an edit if needed; a
        // failed edit leaves it in place.
        if (!table().isNull(dependent) && (editing(table()) || table().edit()))
            table().setFieldValue(dependent, QVariant());
        remembered = now;
    }
    // Only the user's choice of another media type clears the fields it
    // does not use; saving stores that, cancelling keeps them.
    if (media)
        applyLocationFields(changed);
}

// Both activation and focus-out come here; the second call finds the remembered value already
// updated and changes nothing.
void TPictureForm::MediaTypeLeft() { follow(PictureLookup::MediaType); }
void TPictureForm::CategoryLeft() { follow(PictureLookup::Category); }

// A double-click on either preview opens the preview window and is consumed; focus events are
// handled and then passed on to the base filter.
bool TPictureForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && (watched == m_preview || watched == m_personPreview)) {
        if (watched == m_preview) {
            OpenPreviewWindow(m_dm, currentId(QStringLiteral("PictureID")), this);
        } else {
            data::Table& people = m_dm.PicturePeopleTable;
            // Gives -1 when the people table has no row, so nothing opens then.
            const qint64 person = people.active() && !people.isEmpty()
                                      ? data::readInteger(people, data::fields::PersonID)
                                      : -1;
            if (person >= 0)
                OpenPreviewWindow(m_dm, m_dm.PersonPictureOf(person), this);
        }
        return true;
    }
    const bool in = event->type() == QEvent::FocusIn;
    const bool out = event->type() == QEvent::FocusOut;
    if (in || out) {
        // Entering the box remembers the current value, so leaving it can tell whether the user
        // changed it.
        if (watched == lookupBox(PictureLookup::MediaType)) {
            if (in)
                m_rememberedMediaType = currentId(QStringLiteral("MediaTypeID"));
            else
                MediaTypeLeft();
        } else if (watched == lookupBox(PictureLookup::Category)) {
            if (in)
                m_rememberedCategory = currentId(QStringLiteral("CatagoryID"));
            else
                CategoryLeft();
        } else if (watched == lookupBox(PictureLookup::StorageLocation)) {
            // The storage location and sub-category lists are narrowed only while their own box
            // has focus.
            linkLocations(in);
        } else if (watched == lookupBox(PictureLookup::SubCategory)) {
            linkSubCategories(in);
        }
    }
    return TCloseStepDialog::eventFilter(watched, event);
}

// Shows the stored preview only when previews are on, a row exists and its preview file is on
// disk; otherwise the no-preview label takes its place.
void TPictureForm::loadPreview()
{
    const data::TSystemInfo& info = data::SystemInfo();
    const qint64 id = currentId(QStringLiteral("PictureID"));
    const QString file = id >= 0 ? PreviewPath(id) : QString();
    const bool shown = info.ShowPreview && id >= 0 && QFileInfo::exists(file);
    if (shown)
        m_preview->setPixmap(QPixmap::fromImage(
            LoadPreviewAndFit(file, info.EncryptionKey, kDetailViewBox, 264, true, kPreviewEnlargement)));
    m_preview->setVisible(shown);
    m_noPreview->setVisible(!shown);
}

// True when nothing awaits posting or the post succeeded; callers stop on false, so a refused post
// keeps the record and the window where they are.
bool TPictureForm::postIfEditing() { return !editing(table()) || table().post(); }

void TPictureForm::SaveBtnClick() { postIfEditing(); }

// After the insert, the chosen file and rotation are reset, defaults applied, and the ids
// remembered again so follow does not take the defaults for a user change; the location rules then
// follow the default media type.
void TPictureForm::InsertBtnClick()
{
    if (!table().insert())
        return;
    m_tabs->setCurrentIndex(0);
    m_description->setFocus();
    m_pictureFile.clear();
    m_rotateGroup->setEnabled(false);
    loadPreview();
    const data::TSystemInfo& info = data::SystemInfo();
    for (const InsertDefault& d : kInsertDefaults) {
        const qint64 id = info.*d.setting;
        // A default is skipped when it is -1 or its row no longer exists, so a new picture never
        // starts pointing at a missing row.
        if (id != -1 && rowExists(m_dm, d.tableFile, d.key, id))
            table().setFieldValue(QString::fromLatin1(d.field), id);
    }
    m_rememberedMediaType = currentId(QStringLiteral("MediaTypeID"));
    m_rememberedCategory = currentId(QStringLiteral("CatagoryID"));
    applyLocationFields(false);
}

// An unsaved new row is only cancelled; for a saved row pending edits are cancelled before
// DeletePicture runs, and the window closes as accepted only when the delete raised no error.
void TPictureForm::DeleteBtnClick()
{
    if (!common::askDestructive(QStringLiteral("Are you sure you want to delete this Picture?")))
        return;
    if (table().state() == data::DataSet::State::Insert) {
        table().cancel();
        done(QDialog::Accepted);
        return;
    }
    const qint64 id = currentId(QStringLiteral("PictureID"));
    if (id < 0)
        return;
    if (table().state() == data::DataSet::State::Edit)
        table().cancel();
    if (data::RunWithErrorDisplay([&] { DeletePicture(m_dm, id, false); }))
        done(QDialog::Accepted);
}

// Overwrites the comments with the description, starting an edit when needed.
void TPictureForm::CopyBtnClick()
{
    if (!editing(table()) && !table().edit())
        return;
    table().setFieldValue(data::fields::PictureComments, table().fieldValue(data::fields::PictureDescription));
}

// The calendar opens on DateTaken, or today when it is empty; the right to change is checked after
// it, so a read-only user can look but not store.
void TPictureForm::DateBtnClick()
{
    const std::optional<QDate> picked = common::PickCalendarDate(
        this, common::FieldDateOr(table(), QStringLiteral("DateTaken"), QDate::currentDate()),
        data::SystemInfo().CalDirectory);
    if (!picked || !mayChange())
        return;
    if (editing(table()) || table().edit())
        table().setFieldValue(data::fields::DateTaken, *picked);
}

// The editor always runs, so the reference list can be browsed and edited even when nothing may be
// picked; the pick is then dropped, as are -1 and the value already stored.
void TPictureForm::PickBtnClick(PictureLookup lookup)
{
    const LookupDef& d = lookupDef(lookup);
    const bool media = lookup == PictureLookup::MediaType || lookup == PictureLookup::StorageLocation;
    // A pick is stored only with change rights, a row to store into, and outside a bulk pause for
    // media type and storage location.
    const bool mayPick = mayChange() && !(m_bulk && media) && (editing(table()) || !table().isEmpty());
    const reference::PickResult picked = reference::RunPickEditor(m_dm, d.editor, this);
    const QString field = QString::fromLatin1(d.field);
    const qint64 current = currentId(field);
    if (!mayPick || picked.id == -1 || picked.id == current)
        return;
    // A sub-category of another category, a location of another media
    // type: refused, nothing stored.
    if (lookup == PictureLookup::SubCategory && picked.categoryId != currentId(QStringLiteral("CatagoryID"))) {
        common::showError(
            QStringLiteral("Error: %1 not in the category you have already selected!").arg(picked.description));
        return;
    }
    if (lookup == PictureLookup::StorageLocation && picked.mediaTypeId != currentId(QStringLiteral("MediaTypeID"))) {
        common::showError(
            QStringLiteral("Error: %1 not in the media type you have already selected!").arg(picked.description));
        return;
    }
    // The %s% stays in the text for ConfirmPick.
    const QString question = QStringLiteral("Do you want to use %s% for the ") + QString::fromLatin1(d.word)
                             + QLatin1Char('?');
    if (!reference::ConfirmPick(picked, current, true, question))
        return;
    if (!editing(table()) && !table().edit())
        return;
    table().setFieldValue(field, picked.id);
    // Following at once clears the storage location or sub-category chosen under the old value.
    if (lookup == PictureLookup::MediaType || lookup == PictureLookup::Category)
        follow(lookup);
}

// The search fills SearchResult, the picture filter is turned off and on again with
// ShowSearchResult set between, and the dialog closes as accepted; the status window closes at the
// inner brace, before done.
void TPictureForm::FindOthersClick(PictureLookup lookup)
{
    const LookupDef& d = lookupDef(lookup);
    // Gives -1, and so no search, when no row exists.
    const qint64 value = currentId(QString::fromLatin1(d.field));
    if (value < 0)
        return;
    {
        common::StatusWindowScope wait(QString::fromLatin1(d.waitText), this);
        wait->showAnimation(true);
        search::FindPicturesWithAttribute(m_dm, QString::fromLatin1(d.searchField), value);
        table().setFiltered(false);
        m_dm.ShowSearchResult = true;
        table().setFiltered(true);
    }
    done(QDialog::Accepted);
}

// Gives an empty string when the picture has no storage location; otherwise the Directory column
// of that location's row.
QString TPictureForm::locationDirectory() const
{
    const qint64 locationId = currentId(QStringLiteral("StorageLocationID"));
    if (locationId < 0)
        return QString();
    data::Query q(m_dm.KestrelviewDatabase());
    q.addLine(QStringLiteral("Select Directory From \"StorageLocation.db\" Where StorageLocationID = ")
              + QString::number(locationId));
    q.open();
    return data::readText(q, data::fields::Directory);
}

// The file dialog opens on the stored file name in the location's directory; a cancelled dialog
// returns an empty name and nothing happens, and the FileName field is not changed here.
void TPictureForm::AddPreviewClick()
{
    const QString directory = locationDirectory();
    const QString proposed = data::readText(table(), data::fields::FileName);
    const QString chosen = chooseImageFile(common::AddTrailingBackslash(directory), proposed);
    if (!chosen.isEmpty())
        ChooseFile(chosen);
}

// Only the file's name is stored in FileName; the directory comes from the storage location.
void TPictureForm::FileBtnClick()
{
    const QString directory = locationDirectory();
    std::unique_ptr<common::TSelectFileForm> select = NewSelectFileForm(m_dm, this);
    if (!directory.isEmpty())
        select->setDirectory(directory);
    select->setFileName(data::readText(table(), data::fields::FileName));
    if (common::showModal(*select) != QDialog::Accepted)
        return;
    const QString chosen = select->FileName();
    if (chosen.isEmpty() || (!editing(table()) && !table().edit()))
        return;
    table().setFieldValue(data::fields::FileName, QFileInfo(chosen).fileName());
    ChooseFile(chosen);
}

// A preview is made only for picture kinds the program knows and for clips it previews; any other
// file only gives its date. A failed preview returns before the date is taken.
void TPictureForm::ChooseFile(const QString& pictureFile)
{
    const QDateTime fileDate = QFileInfo(pictureFile).lastModified();
    if (ImageKindOf(pictureFile) != ImageKind::Other || IsClipForPreview(m_dm, pictureFile)) {
        std::optional<ChosenFilePreview> made;
        {
            // The status window closes at the inner brace, before the new preview is shown.
            common::StatusWindowScope wait(QStringLiteral("Please Wait Creating Preview!"), this);
            wait->showAnimation(true);
            made = PreviewChosenFile(m_dm, pictureFile);
        }
        if (!made)
            return;  // the refused post or the failed write said why
        m_rotateGroup->setEnabled(true);
        setRotateItem(RotateItemOf(made->angle));
        m_pictureFile = pictureFile;
        m_preview->setPixmap(QPixmap::fromImage(made->view));
        m_preview->show();
        m_noPreview->hide();
    }
    TakeFileDate(table(), fileDate);
}

// Needs a file chosen in this window or given by the bulk load; a failed rotation keeps the old
// preview.
void TPictureForm::RotateClick(int item)
{
    if (m_pictureFile.isEmpty() || item < 0 || item > 3)
        return;
    std::optional<ChosenFilePreview> made;
    {
        common::StatusWindowScope wait(QStringLiteral("Please Wait Rotating Image!"), this);
        wait->showAnimation(true);
        made = RotateChosenFile(m_dm, m_pictureFile, kRotateAngles[item]);
    }
    if (made) {
        m_preview->setPixmap(QPixmap::fromImage(made->view));
        m_preview->show();
        m_noPreview->hide();
        RefreshPreviewWindow();
    }
}

// After a move to another record, per-record state is reset: remembered ids, the title, the chosen
// file and with it rotation, the preview and the location rules.
void TPictureForm::recordMoved()
{
    m_rememberedMediaType = currentId(QStringLiteral("MediaTypeID"));
    m_rememberedCategory = currentId(QStringLiteral("CatagoryID"));
    setWindowTitle(QStringLiteral("Picture Detail - ") + data::readText(table(), data::fields::PictureDescription));
    m_pictureFile.clear();
    m_rotateGroup->setEnabled(false);
    loadPreview();
    applyLocationFields(false);
}

// Pending changes are posted first; a refused post keeps the current record.
void TPictureForm::NextClick()
{
    if (!postIfEditing())
        return;
    table().next();
    recordMoved();
}

// Same as NextClick, stepping back.
void TPictureForm::PriorClick()
{
    if (!postIfEditing())
        return;
    table().prior();
    recordMoved();
}

// The row is posted before the move window sees it; nothing happens without a current row or a
// registered move window.
void TPictureForm::MoveClick()
{
    const qint64 id = currentId(QStringLiteral("PictureID"));
    if (id >= 0 && PictureMoveAvailable() && postIfEditing())
        MovePicture(m_dm, id, this);
}

// kBulkAbort as the dialog's result reaches InstallBulkPauseEditor, which turns it into
// PauseResult::Abort.
void TPictureForm::AbortClick()
{
    if (common::askDestructive(QStringLiteral("Are you sure you want to abort the bulk load operation?  This will "
                                              "stop loading data and return you to the main screen")))
        done(kBulkAbort);
}

// kBulkContinue becomes PauseResult::StopPausing in InstallBulkPauseEditor.
void TPictureForm::ContinueClick()
{
    if (common::askDestructive(QStringLiteral(
            "Are you sure you want to continue without pausing for each picture?  This will contikue to load the "
            "remainder of the pictures, but will no longer pause for each picture.")))
        done(kBulkContinue);
}

// Builds one link tab from its kLinkTabs entry: a read-only grid of the link rows, a detail group
// bound to the same source, and the tab's buttons, keeping the controls other methods need in
// members.
QWidget* TPictureForm::buildLinkTab(LinkTab tab)
{
    const LinkTabDef& d = linkTabDef(tab);
    data::Table& links = tab == LinkTab::People ? m_dm.PicturePeopleTable : m_dm.AlbumListTable;
    data::DataSource* source = tab == LinkTab::People ? &m_dm.PicturePeopleSource : &m_dm.AlbumListSource;
    auto* page = new QWidget(m_tabs);
    auto* layout = new QHBoxLayout(page);
    auto* grid = new common::DBGrid(page);
    grid->setColumns({{QString::fromLatin1(d.idField), QStringLiteral("ID")},
                      {QString::fromLatin1(d.gridField), QString::fromLatin1(d.gridTitle)}});
    grid->setReadOnly(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setDataSource(source);
    grid->setColumnWidth(0, 40);
    grid->setMinimumWidth(200);
    layout->addWidget(grid, 1);

    auto* side = new QVBoxLayout;
    auto* detail = new QGroupBox(QStringLiteral("Detail"), page);
    auto* rows = new QFormLayout(detail);
    auto* id = boundEdit(detail, source, d.idField);
    auto* pictureId = boundEdit(detail, source, d.pictureField);
    for (common::DBEdit* e : {id, pictureId})
        common::SetEditReadOnly(e, true);
    rows->addRow(QString::fromLatin1(d.idCaption), id);
    rows->addRow(QStringLiteral("Picture ID:"), pictureId);
    auto* box = new common::DBLookupComboBox(detail);
    box->setListSource(listSourceOf(m_dm, tab == LinkTab::People ? PictureLookup::Person : PictureLookup::Album));
    box->setKeyField(QString::fromLatin1(d.keyField));
    box->setListField(QString::fromLatin1(d.listField));
    box->setDataSource(source);
    box->setDataField(QString::fromLatin1(d.lookupField));
    auto* pick = smallButton(QStringLiteral("..."), detail);
    rows->addRow(QString::fromLatin1(d.lookupCaption), row({box, pick}));
    (tab == LinkTab::People ? m_personBox : m_albumBox) = box;
    if (tab == LinkTab::People) {
        m_peopleComments = new common::DBMemo(detail);
        m_peopleComments->setDataSource(source);
        m_peopleComments->setDataField(QStringLiteral("PicturePeopleComments"));
        m_peopleComments->setMaximumHeight(60);
        rows->addRow(QStringLiteral("Comments:"), m_peopleComments);
    }
    auto* modifiedLabel = new QLabel(QString::fromLatin1(d.modifiedByCaption), detail);
    auto* modifiedBy = new common::DBEdit(detail);
    auto* modifiedDate = boundEdit(detail, source, d.modifiedDateField);
    common::FitWidthToText(modifiedDate, common::WidestDateTimeText());
    for (common::DBEdit* e : {modifiedBy, modifiedDate})
        common::SetEditReadOnly(e, true);
    rows->addRow(modifiedLabel, row({modifiedBy, modifiedDate}));
    // FormActivate shows or hides these by the right to view changes.
    m_linkModified.insert(m_linkModified.end(), {modifiedLabel, modifiedBy, modifiedDate});
    // links refers to one of the data module's tables, captured by reference; the name of -1 is
    // written when the table has no row.
    connect(source, &data::DataSource::recordChanged, this,
            [this, modifiedBy, &links, field = QString::fromLatin1(d.modifiedByField)] {
                if (!m_closing && links.active())
                    modifiedBy->setText(userName(m_dm, links.isEmpty() && links.state() != data::DataSet::State::Insert
                                                           ? -1
                                                           : data::readInteger(links, field)));
            });
    side->addWidget(detail);

    if (tab == LinkTab::People) {
        auto* ages = new QHBoxLayout;
        m_pictureAgeLabel = new QLabel(QStringLiteral("Picture:"), page);
        m_pictureAge = new QLabel(page);
        m_currentAgeLabel = new QLabel(QStringLiteral("Current:"), page);
        m_currentAge = new QLabel(page);
        for (QLabel* l : {m_pictureAgeLabel, m_pictureAge, m_currentAgeLabel, m_currentAge})
            ages->addWidget(l);
        side->addLayout(ages);
        auto* previewGroup = new QGroupBox(QStringLiteral("Preview"), page);
        auto* previewRows = new QVBoxLayout(previewGroup);
        m_personPreview = new QLabel(previewGroup);
        m_personPreview->setFixedSize(120, 120);
        m_personPreview->installEventFilter(this);
        m_personPreview->setAlignment(Qt::AlignCenter);
        m_personNoPreview = new QLabel(QStringLiteral("No Preview Available"), previewGroup);
        previewRows->addWidget(m_personPreview);
        previewRows->addWidget(m_personNoPreview);
        side->addWidget(previewGroup);
    }
    auto* buttons = new QHBoxLayout;
    QStringList captions{QStringLiteral("Save"), QStringLiteral("&Insert"), QStringLiteral("Delete"),
                         QStringLiteral("In Other Pictures")};
    if (tab == LinkTab::People)
        captions << QStringLiteral("Set Default Picture");
    for (const QString& caption : captions) {
        auto* b = new QPushButton(caption, page);
        buttons->addWidget(b);
        // linkButton finds these again by tab and exact caption.
        m_linkButtons.emplace_back(tab, b);
    }
    side->addLayout(buttons);
    side->addStretch();
    layout->addLayout(side, 2);

    connect(linkButton(tab, QStringLiteral("Save")), &QPushButton::clicked, this, [this, tab] { LinkSaveClick(tab); });
    connect(linkButton(tab, QStringLiteral("&Insert")), &QPushButton::clicked, this,
            [this, tab] { LinkInsertClick(tab); });
    connect(linkButton(tab, QStringLiteral("Delete")), &QPushButton::clicked, this,
            [this, tab] { LinkDeleteClick(tab); });
    connect(linkButton(tab, QStringLiteral("In Other Pictures")), &QPushButton::clicked, this,
            [this, tab] { LinkOthersClick(tab); });
    if (tab == LinkTab::People)
        connect(linkButton(tab, QStringLiteral("Set Default Picture")), &QPushButton::clicked, this,
                &TPictureForm::SetDefaultPictureClick);
    // PickIntoField is told whether storing is allowed: change rights and a link row to store
    // into.
    connect(pick, &QPushButton::clicked, this, [this, tab, &links] {
        const LinkTabDef& def = linkTabDef(tab);
        const bool hasRow = editing(links) || (links.active() && !links.isEmpty());
        reference::PickIntoField(m_dm, def.editor, links, QString::fromLatin1(def.lookupField), mayChange() && hasRow,
                                 QString::fromLatin1(def.question), this);
        if (tab == LinkTab::People)
            refreshPeopleDetail();
    });
    return page;
}

// Gives nullptr when no caption matches; callers use the result directly, so only captions made in
// buildLinkTab may be asked for.
QPushButton* TPictureForm::linkButton(LinkTab tab, const QString& caption) const
{
    for (const auto& [t, b] : m_linkButtons)
        if (t == tab && b->text() == caption)
            return b;
    return nullptr;
}

// A link row needs a saved picture, so a new picture row is posted first, unless one with the same
// file name and storage location already exists. Validation is off for this post and turned back
// on afterwards, also when the post throws.
bool TPictureForm::postNewPictureForLinks()
{
    data::Table& t = table();
    if (t.state() != data::DataSet::State::Insert)
        return true;
    if (m_dm.PictureFileExists(data::readText(t, data::fields::FileName),
                               data::readInteger(t, data::fields::StorageLocationID), -1)) {
        common::showError(QStringLiteral("This picture already exists in the database!"));
        return false;
    }
    m_dm.ValidateOnPost = false;
    bool posted = false;
    try {
        posted = t.post();
    } catch (...) {
        m_dm.ValidateOnPost = true;
        throw;
    }
    m_dm.ValidateOnPost = true;
    return posted;
}

// The picture is saved first when new; a link row is posted only when it holds changes.
void TPictureForm::LinkSaveClick(LinkTab tab)
{
    data::Table& links = tab == LinkTab::People ? m_dm.PicturePeopleTable : m_dm.AlbumListTable;
    if (!postNewPictureForLinks())
        return;
    if (editing(links))
        links.post();
    if (tab == LinkTab::People)
        refreshPeopleDetail();
}

// An unsaved new link is posted before another is started; if that post fails, no new row begins.
void TPictureForm::LinkInsertClick(LinkTab tab)
{
    data::Table& links = tab == LinkTab::People ? m_dm.PicturePeopleTable : m_dm.AlbumListTable;
    if (!postNewPictureForLinks())
        return;
    if (links.state() == data::DataSet::State::Insert && !links.post())
        return;
    if (!links.insert())
        return;
    (tab == LinkTab::People ? m_personBox : m_albumBox)->setFocus();
}

// Does nothing without a link row; an unsaved new link is cancelled rather than deleted.
void TPictureForm::LinkDeleteClick(LinkTab tab)
{
    data::Table& links = tab == LinkTab::People ? m_dm.PicturePeopleTable : m_dm.AlbumListTable;
    if (!links.active() || (links.isEmpty() && !editing(links)))
        return;
    if (!common::askDestructive(QString::fromLatin1(linkTabDef(tab).deleteQuestion)))
        return;
    if (links.state() == data::DataSet::State::Insert)
        links.cancel();
    else
        links.deleteRecord();
}

// The same sequence as FindOthersClick: search, filter reapplied with ShowSearchResult set, status
// window closed, dialog accepted.
void TPictureForm::runSearch(const char* waitText, const std::function<void()>& search)
{
    {
        common::StatusWindowScope wait(QString::fromLatin1(waitText), this);
        wait->showAnimation(true);
        search();
        table().setFiltered(false);
        m_dm.ShowSearchResult = true;
        table().setFiltered(true);
    }
    done(QDialog::Accepted);
}

// Searches only in Browse mode, since a slide show or bulk load relies on SearchResult; a link row
// without a value gives -1 and no search.
void TPictureForm::LinkOthersClick(LinkTab tab)
{
    data::Table& links = tab == LinkTab::People ? m_dm.PicturePeopleTable : m_dm.AlbumListTable;
    const LinkTabDef& d = linkTabDef(tab);
    if (m_mode != PictureFormMode::Browse || !links.active() || (links.isEmpty() && !editing(links)))
        return;
    const qint64 value = data::readInteger(links, QString::fromLatin1(d.lookupField));
    if (value < 0)
        return;
    // Captured by reference safely: runSearch calls the lambda before this method returns.
    runSearch(d.waitText, [&] {
        if (tab == LinkTab::People)
            search::FindPicturesWithPerson(m_dm, value);
        else
            search::FindPicturesInAlbum(m_dm, value);
    });
}

// Does nothing until buildLinkTab has made the people preview; otherwise it updates the find
// button, the two ages and the person's default picture.
void TPictureForm::refreshPeopleDetail()
{
    if (!m_personPreview)
        return;
    data::Table& people = m_dm.PicturePeopleTable;
    const bool hasRow = people.active() && (editing(people) || !people.isEmpty());
    const qint64 person = hasRow ? data::readInteger(people, data::fields::PersonID) : -1;
    linkButton(LinkTab::People, QStringLiteral("In Other Pictures"))
        ->setEnabled(person >= 0 && m_mode == PictureFormMode::Browse);
    QString current;
    QString atPicture;
    if (person >= 0) {
        // Both ages come from PersonAgeText, today's and at DateTaken, which is today when empty;
        // all four age labels hide when the current age is empty.
        current = web::PersonAgeText(m_dm, person, common::DesktopDays(QDate::currentDate()));
        const QDate taken = common::FieldDateOr(table(), QStringLiteral("DateTaken"), QDate::currentDate());
        atPicture = web::PersonAgeText(m_dm, person, common::DesktopDays(taken));
    }
    const bool ages = !current.isEmpty();
    m_currentAge->setText(current);
    m_pictureAge->setText(atPicture);
    for (QLabel* l : {m_pictureAgeLabel, m_pictureAge, m_currentAgeLabel, m_currentAge})
        l->setVisible(ages);
    // Shows the person's default picture, or the no-preview label when the person has none.
    const qint64 picture = person >= 0 ? m_dm.PersonPictureOf(person) : -1;
    if (picture >= 0) {
        ShowPreviewInBox(m_dm, picture, m_personNoPreview, m_personPreview);
    } else {
        m_personPreview->hide();
        m_personNoPreview->show();
    }
}

// Needs a people row naming a person and a saved link row with a picture id; an unsaved link only
// shows an error.
void TPictureForm::SetDefaultPictureClick()
{
    data::Table& people = m_dm.PicturePeopleTable;
    const bool hasRow = people.active() && (editing(people) || !people.isEmpty());
    const qint64 person = hasRow ? data::readInteger(people, data::fields::PersonID) : -1;
    if (person < 0)
        return;
    const QString name = data::readText(people, data::fields::PersonName);
    if (!common::askDestructive(
            QStringLiteral("Are you sure you set to set this as the default picture for %1?").arg(name)))
        return;
    const qint64 picture = data::readInteger(people, data::fields::PictureID);
    // A link not yet saved has no picture to point at for good.
    if (picture < 0 || people.state() == data::DataSet::State::Insert) {
        common::showError(QStringLiteral("Error: Could Not Set This Picture As The Default For :%1, Please save the "
                                         "Record First!")
                              .arg(name));
        return;
    }
    m_dm.SetPersonPicture(person, picture);
    refreshPeopleDetail();
    common::showInformation(QStringLiteral("This picture is now the default picture for: %1.").arg(name));
}

// False keeps the window open while the user has not saved or cancelled the changes in the three
// tables; after that m_closing stops the handlers and both dependent lists are left unfiltered.
bool TPictureForm::FormClose(int /*result*/)
{
    if (!common::SaveOrCancelChanges({&m_dm.PictureInfoTable, &m_dm.PicturePeopleTable, &m_dm.AlbumListTable}))
        return false;
    m_closing = true;
    m_dm.StorageLocationTable.detachMaster();
    m_dm.SubCategoryTable.detachMaster();
    return true;
}

namespace {

// The dialog lives on the stack; the mode is set before prepare runs, so prepare sees it, and the
// modal result code is returned.
int openOn(data::TProgramDataForm& dm, QWidget* owner, PictureFormMode mode,
           const std::function<void(TPictureForm&)>& prepare = {})
{
    TPictureForm form(dm, owner);
    form.SetMode(mode);
    if (prepare)
        prepare(form);
    return common::showModal(form);
}

void captionOnDescription(data::TProgramDataForm& dm, TPictureForm& form)
{
    form.setWindowTitle(QStringLiteral("Picture Detail - ")
                        + data::readText(dm.PictureInfoTable, data::fields::PictureDescription));
}

}  // namespace

int OpenPictureDetails(data::TProgramDataForm& dm, QWidget* owner)
{
    return openOn(dm, owner, PictureFormMode::Browse, [&](TPictureForm& f) { captionOnDescription(dm, f); });
}

// The insert happens before the window shows; RotateImage is set to 0 only when the insert
// succeeded.
int OpenNewPicture(data::TProgramDataForm& dm, QWidget* owner)
{
    return openOn(dm, owner, PictureFormMode::Browse, [&](TPictureForm& f) {
        f.InsertBtnClick();
        if (dm.PictureInfoTable.state() == data::DataSet::State::Insert)
            dm.PictureInfoTable.setFieldValue(data::fields::RotateImage, 0);
    });
}

int OpenSlidePicture(data::TProgramDataForm& dm, QWidget* owner)
{
    return openOn(dm, owner, PictureFormMode::Single, [&](TPictureForm& f) { captionOnDescription(dm, f); });
}

// Carries the bulk load's file and preview choice into the window before it shows.
int OpenBulkPausePicture(data::TProgramDataForm& dm, const QString& pictureFile, bool showPreview, QWidget* owner)
{
    return openOn(dm, owner, PictureFormMode::BulkPause,
                  [&](TPictureForm& f) { f.SetBulkPictureFile(pictureFile, showPreview); });
}

// dm is captured by reference, so it must outlive the registration. A picture id that cannot be
// found moves on without a window; each result other than abort and continue, including a close,
// means Next.
void InstallBulkPauseEditor(data::TProgramDataForm& dm)
{
    storage::setPauseEditor([&dm](qint64 pictureId, const QString& file, bool showPreview) {
        if (!dm.PictureInfoTable.locate(data::fields::PictureID, pictureId))
            return storage::PauseResult::Next;
        switch (OpenBulkPausePicture(dm, file, showPreview)) {
        case kBulkAbort: return storage::PauseResult::Abort;
        case kBulkContinue: return storage::PauseResult::StopPausing;
        default: return storage::PauseResult::Next;
        }
    });
}

}  // namespace kv::pictures
