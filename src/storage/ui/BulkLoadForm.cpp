/*
 * Builds the bulk load window, which serves both loading pictures and scanning storage locations,
 * along with the scan-location chooser and the entry points that open them. TBulkLoadForm lays out
 * tabs of defaults from the lookupDefs and kLocationTexts tables. It keeps each lookup's box and
 * pick button in m_lookups and finds them again by caption. A change of media type or category
 * clears the storage location or sub-category that depends on it, and the media type's OpenFields
 * decide which location texts are editable. Load gathers everything into BulkLoadDefaults and has
 * BulkLoader check it, then load or scan under a stoppable process window. The window keeps the
 * loaded count and error lines for DoneText.
 */
#include "storage/ui/BulkLoadForm.h"

#include "common/ui/CalendarForm.h"
#include "common/ui/DataControls.h"
#include "common/DateText.h"
#include "common/MessageService.h"
#include "common/ui/SelectFileForm.h"
#include "common/ui/ShowModal.h"
#include "common/ui/StatusWindows.h"
#include "common/ui/WindowPosition.h"
#include "data/ErrorDisplay.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "reference/editors/ui/PickProtocol.h"
#include "storage/MediaTypeFlags.h"
#include "storage/ui/StorageLocationForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv::storage {

namespace {

using DM = data::TProgramDataForm;
using reference::EditorKind;

// One lookup box of the window: its caption, the table it picks from and
// the pick question.
struct LookupDef {
    const char* caption;
    EditorKind kind;
    // A pointer to the TProgramDataForm data source the box lists from.
    data::DataSource DM::*source;
    const char* keyField;
    const char* listField;
    // A format text passed to PickIntoLookup when the user picks through the button.
    const char* question;
    // A pointer to the TSystemInfo member that gives the box its starting key; -1 there means no
    // default.
    qint64 data::TSystemInfo::*setting;  // its starting value, or nullptr
};

const std::vector<LookupDef>& lookupDefs()
{
    // Built once. The caption is the key that lookup() searches by, so the captions must stay
    // distinct: Photographer and People share PersonSource but differ in caption. The order sets
    // the row order on the Picture Defaults tab.
    static const std::vector<LookupDef> defs{
        {.caption = "Place: ",
         .kind = EditorKind::Place,
         .source = &DM::PlaceSource,
         .keyField = "PlaceID",
         .listField = "PlaceDescription",
         .question = "Do you want to use %s% for the Place?",
         .setting = &data::TSystemInfo::DefaultPlaceID},
        {.caption = "Catagory: ",
         .kind = EditorKind::Category,
         .source = &DM::CategorySource,
         .keyField = "CatagoryID",
         .listField = "CatagoryDescription",
         .question = "Do you want to use %s% for the Category?",
         .setting = &data::TSystemInfo::DefaultCatagoryID},
        {.caption = "Sub-Catagory: ",
         .kind = EditorKind::SubCategory,
         .source = &DM::SubCategorySource,
         .keyField = "SubCatagoryID",
         .listField = "SubCatagoryDescription",
         .question = "Do you want to use %s% for the Sub-category?",
         .setting = nullptr},
        {.caption = "Photographer: ",
         .kind = EditorKind::Person,
         .source = &DM::PersonSource,
         .keyField = "PersonID",
         .listField = "PersonDescription",
         .question = "Do you want to use %s% for the Photographer?",
         .setting = &data::TSystemInfo::DefaultPhotographerID},
        {.caption = "Rating: ",
         .kind = EditorKind::Rating,
         .source = &DM::RatingSource,
         .keyField = "RatingID",
         .listField = "RatingDescription",
         .question = "Do you want to use %s% for the Rating?",
         .setting = &data::TSystemInfo::DefaultRatingID},
        {.caption = "Media Type: ",
         .kind = EditorKind::MediaType,
         .source = &DM::MeditaTypeSource,
         .keyField = "MediaTypeID",
         .listField = "MediaTypeDescription",
         .question = "Do you want to use %s% for the Media Type?",
         .setting = &data::TSystemInfo::DefaultMediaTypeID},
        {.caption = "Storage Location: ",
         .kind = EditorKind::StorageLocation,
         .source = &DM::StorageLocationSource,
         .keyField = "StorageLocationID",
         .listField = "StorageLocationDescriptio",
         .question = "Do you want to use %s% for the Storage Location?",
         .setting = &data::TSystemInfo::DefaultStorageLocationID},
        {.caption = "People: ",
         .kind = EditorKind::Person,
         .source = &DM::PersonSource,
         .keyField = "PersonID",
         .listField = "PersonDescription",
         .question = "Do you want to use %s% for the Person?",
         .setting = nullptr},
        {.caption = "Album: ",
         .kind = EditorKind::Album,
         .source = &DM::AlbumSource,
         .keyField = "AlbumID",
         .listField = "AlbumDescription",
         .question = "Do you want to use %s% for the Album?",
         .setting = &data::TSystemInfo::DefaultAlbumID},
    };
    return defs;
}

// The location texts and the media type flag that opens each.
struct LocationTextDef {
    const char* caption;
    // Page and Picture Location share pageAndLocation, and Time Index and Time Length share
    // timeIndex, so each pair opens and closes together.
    bool OpenFields::*open;
};
const LocationTextDef kLocationTexts[] = {
    {"Slide: ", &OpenFields::slide},
    {"Page: ", &OpenFields::pageAndLocation},
    {"Picture Location: ", &OpenFields::pageAndLocation},
    {"Time Index: ", &OpenFields::timeIndex},
    {"Time Length: ", &OpenFields::timeIndex},
};

// An empty or non-integer key gives -1. For example, with no storage location chosen, ViewBtnClick
// sees -1 and refuses.
qint64 idOf(const common::DBLookupComboBox* box) { return data::valueInteger(box->keyValue(), -1); }

void setGrey(QWidget* w, bool grey)
{
    // The grey background marks a read-only field; an empty sheet restores the normal look.
    w->setStyleSheet(grey ? QStringLiteral("background-color: #c0c0c0;") : QString());
}

// Locks the box and its pick button, so the value set by code cannot be changed by the user.
void makeFixed(common::DBLookupComboBox* box, QPushButton* button)
{
    box->setReadOnly(true);
    setGrey(box, true);
    button->setEnabled(false);
}

// The list starts with one blank row. insertInto fills that row instead of adding one, and
// deleteFrom blanks the last row instead of removing it, so the list always shows at least one
// row.
QTreeWidget* idList(QWidget* parent, const QString& heading)
{
    auto* list = new QTreeWidget(parent);
    list->setHeaderLabels({QStringLiteral("ID"), heading});
    list->setRootIsDecorated(false);
    list->addTopLevelItem(new QTreeWidgetItem(list));  // the one empty row
    return list;
}

// The blank row's empty ID fails the number test and is left out, so an untouched list gives no
// IDs.
std::vector<qint64> listedIds(const QTreeWidget* list)
{
    std::vector<qint64> ids;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        bool ok = false;
        const qint64 id = list->topLevelItem(i)->text(0).toLongLong(&ok);
        if (ok)
            ids.push_back(id);
    }
    return ids;
}

}  // namespace

struct TBulkLoadForm::Lookup {
    // Points into the static lookupDefs table, which lives as long as the program.
    const LookupDef* def;
    common::DBLookupComboBox* box;
    QPushButton* button;
};

// A read-only text view of load error lines, one per line, closed with its Close button.
TLoadErrorsForm::TLoadErrorsForm(QWidget* owner)
    : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Load Errors"));
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(close);
    resize(640, 400);
}

void TLoadErrorsForm::setLines(const QStringList& lines) { m_text->setPlainText(lines.join(QLatin1Char('\n'))); }

TBulkLoadForm::TBulkLoadForm(data::TProgramDataForm& dm, Mode mode, QWidget* owner)
    : QDialog(owner)
    , m_dm(dm)
    , m_mode(mode)
{
    setWindowTitle(mode == Mode::Load ? QStringLiteral("Bulk Load") : QStringLiteral("Scan For Pictures"));
    m_position = new common::TSaveFormPosition(this, QStringLiteral("Bulk Load"));
    // Set on the shared data form, for the posts made while this window is used.
    dm.ValidateOnPost = true;
    auto* tabs = new QTabWidget(this);
    tabs->setUsesScrollButtons(false);  // every tab's caption whole: the window is as wide as they need

    // Picture defaults.
    auto* pictureTab = new QWidget(tabs);
    auto* form = new QFormLayout(pictureTab);
    m_description = new QLineEdit(pictureTab);
    form->addRow(QStringLiteral("Description:"), m_description);
    m_date = new QLineEdit(pictureTab);
    m_calendar = new QPushButton(QStringLiteral("..."), pictureTab);
    m_useFileDate = new QCheckBox(QStringLiteral("Use File Date"), pictureTab);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(m_date, 1);
    dateRow->addWidget(m_calendar);
    dateRow->addWidget(m_useFileDate);
    form->addRow(QStringLiteral("Date Taken: "), dateRow);
    const data::TSystemInfo& info = data::SystemInfo();
    // The boxes and buttons are parented to the dialog rather than the tab, because the People and
    // Album pairs are placed in their own tabs further down.
    for (const LookupDef& def : lookupDefs()) {
        auto lookup = std::make_unique<Lookup>(
            Lookup{&def, new common::DBLookupComboBox(this), new QPushButton(QStringLiteral("..."), this)});
        lookup->box->setListSource(&(dm.*def.source));
        lookup->box->setKeyField(QString::fromLatin1(def.keyField));
        lookup->box->setListField(QString::fromLatin1(def.listField));
        if (def.setting && info.*def.setting != -1)
            lookup->box->setKeyValue(info.*def.setting);
        // The Lookup object keeps its address when the unique_ptr moves into m_lookups, so raw
        // stays valid for the slot.
        Lookup* raw = lookup.get();
        connect(raw->button, &QPushButton::clicked, this, [this, raw] {
            // A successful pick runs the same follow-up as choosing in the box itself, so the
            // dependent fields are cleared as needed.
            if (reference::PickIntoLookup(m_dm, raw->def->kind, *raw->box, true,
                                          QString::fromLatin1(raw->def->question), this)) {
                if (raw->def->kind == EditorKind::MediaType)
                    mediaTypeChanged();
                else if (raw->def->kind == EditorKind::Category)
                    categoryChanged();
            }
        });
        m_lookups.push_back(std::move(lookup));
    }
    for (const auto& lookup : m_lookups) {
        // People and Album get no row here; listTab places them beside their lists.
        if (QLatin1String(lookup->def->caption) == QLatin1String("People: ")
            || QLatin1String(lookup->def->caption) == QLatin1String("Album: "))
            continue;
        auto* row = new QHBoxLayout;
        row->addWidget(lookup->box, 1);
        row->addWidget(lookup->button);
        form->addRow(QString::fromLatin1(lookup->def->caption), row);
    }
    // activated fires on the user's choice only, so values set by code do not clear anything.
    connect(lookup(QStringLiteral("Media Type: ")), &QComboBox::activated, this, [this] { mediaTypeChanged(); });
    connect(lookup(QStringLiteral("Catagory: ")), &QComboBox::activated, this, [this] { categoryChanged(); });
    // The storage location's directory is shown read-only; an ID with no row clears it.
    // m_directory is created below, and the slot can only run after construction.
    connect(lookup(QStringLiteral("Storage Location: ")), &QComboBox::activated, this, [this] {
        const auto found = BulkLoader(m_dm).locations({idOf(lookup(QStringLiteral("Storage Location: ")))});
        m_directory->setText(found.empty() ? QString() : found.front().directory);
    });
    m_directory = new QLineEdit(pictureTab);
    m_directory->setReadOnly(true);
    m_view = new QPushButton(QStringLiteral("..."), pictureTab);
    auto* directoryRow = new QHBoxLayout;
    directoryRow->addWidget(m_directory, 1);
    directoryRow->addWidget(m_view);
    form->addRow(QStringLiteral("Location To Search:"), directoryRow);
    m_pause = new QCheckBox(QStringLiteral("Pause After Each Picture"), pictureTab);
    m_showPreview = new QCheckBox(QStringLiteral("Show Preview"), pictureTab);
    // Show Preview stays disabled until Pause After Each Picture is checked; see the toggle
    // handler below.
    m_showPreview->setEnabled(false);
    m_useTitle = new QCheckBox(QStringLiteral("Use Title Metadata"), pictureTab);
    form->addRow(m_pause);
    form->addRow(m_showPreview);
    form->addRow(m_useTitle);
    tabs->addTab(pictureTab, QStringLiteral("Picture Defaults"));

    // Location texts.
    auto* locationTab = new QWidget(tabs);
    auto* locationForm = new QFormLayout(locationTab);
    for (const LocationTextDef& def : kLocationTexts) {
        auto* edit = new QLineEdit(locationTab);
        locationForm->addRow(QString::fromLatin1(def.caption), edit);
        // The caption is kept with its edit, so locationText can find the edit again by caption.
        m_locationTexts.emplace_back(QString::fromLatin1(def.caption), edit);
    }
    tabs->addTab(locationTab, QStringLiteral("Default Location"));

    // Comments.
    auto* commentsTab = new QWidget(tabs);
    auto* commentsLayout = new QVBoxLayout(commentsTab);
    commentsLayout->addWidget(new QLabel(QStringLiteral("Comments: "), commentsTab));
    m_comments = new QPlainTextEdit(commentsTab);
    commentsLayout->addWidget(m_comments);
    m_useComment = new QCheckBox(QStringLiteral("Use Comment Metadata"), commentsTab);
    commentsLayout->addWidget(m_useComment);
    tabs->addTab(commentsTab, QStringLiteral("Default Comments"));

    // People and albums.
    auto listTab = [&](const QString& title, const QString& heading, const QString& caption, QTreeWidget*& list,
                       void (TBulkLoadForm::*insert)(), void (TBulkLoadForm::*remove)()) {
        auto* tab = new QWidget(tabs);
        auto* layout = new QVBoxLayout(tab);
        list = idList(tab, heading);
        layout->addWidget(list);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(caption, tab));
        common::DBLookupComboBox* box = lookup(caption);
        row->addWidget(box, 1);
        // Finds the pick button that belongs to the box, so it sits beside it.
        for (const auto& l : m_lookups)
            if (l->box == box)
                row->addWidget(l->button);
        auto* insertButton = new QPushButton(QStringLiteral("Insert"), tab);
        auto* deleteButton = new QPushButton(QStringLiteral("Delete"), tab);
        row->addWidget(insertButton);
        row->addWidget(deleteButton);
        layout->addLayout(row);
        connect(insertButton, &QPushButton::clicked, this, insert);
        connect(deleteButton, &QPushButton::clicked, this, remove);
        tabs->addTab(tab, title);
    };
    listTab(QStringLiteral("Default People"), QStringLiteral("Person"), QStringLiteral("People: "), m_people,
            &TBulkLoadForm::InsertPersonClick, &TBulkLoadForm::DeletePersonClick);
    listTab(QStringLiteral("Default Albums"), QStringLiteral("Album"), QStringLiteral("Album: "), m_albums,
            &TBulkLoadForm::InsertAlbumClick, &TBulkLoadForm::DeleteAlbumClick);
    // The Album box already holds the default album from its setting, so this puts that album into
    // the list as its first row.
    if (info.DefaultAlbumID != -1)
        InsertAlbumClick();

    m_load = new QPushButton(QStringLiteral("Load"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_load);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);

    connect(m_load, &QPushButton::clicked, this, &TBulkLoadForm::LoadBtnClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_view, &QPushButton::clicked, this, &TBulkLoadForm::ViewBtnClick);
    // Using the file date clears the typed date and locks the date field and the calendar button.
    connect(m_useFileDate, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_date->clear();
        m_date->setEnabled(!on);
        m_calendar->setEnabled(!on);
        setGrey(m_date, on);
    });
    connect(m_pause, &QCheckBox::toggled, this, [this](bool on) {
        // Unchecking Pause also clears Show Preview, so a preview is never asked for without a
        // pause.
        if (!on)
            m_showPreview->setChecked(false);
        m_showPreview->setEnabled(on);
    });
    connect(m_calendar, &QPushButton::clicked, this, [this] {
        common::TCalendarForm calendar(this);
        calendar.setDate(common::ShortDateTextOr(m_date->text(), QDate::currentDate()));
        if (common::showModal(calendar) == QDialog::Accepted)
            m_date->setText(common::ShortDateText(calendar.date()));
    });
    // In scan mode the media type and storage location come from the scan and are locked, and the
    // directory view is disabled.
    if (mode == Mode::Scan) {
        for (const char* caption : {"Media Type: ", "Storage Location: "})
            for (const auto& l : m_lookups)
                if (QLatin1String(l->def->caption) == QLatin1String(caption))
                    makeFixed(l->box, l->button);
        m_view->setEnabled(false);
    }
    // Taken after the defaults are set, so the first change test compares against the starting
    // values.
    m_rememberedMediaType = lookup(QStringLiteral("Media Type: "))->keyValue();
    m_rememberedCategory = lookup(QStringLiteral("Catagory: "))->keyValue();
    const auto found = BulkLoader(m_dm).locations({idOf(lookup(QStringLiteral("Storage Location: ")))});
    m_directory->setText(found.empty() ? QString() : found.front().directory);
    // Sets the location texts for the starting media type.
    applyLocationRules();
}

TBulkLoadForm::~TBulkLoadForm() = default;

// Returns nullptr when no caption matches; callers pass only captions from lookupDefs.
common::DBLookupComboBox* TBulkLoadForm::lookup(const QString& caption) const
{
    for (const auto& l : m_lookups)
        if (QString::fromLatin1(l->def->caption) == caption)
            return l->box;
    return nullptr;
}

QLineEdit* TBulkLoadForm::locationText(const QString& caption) const
{
    for (const auto& [name, edit] : m_locationTexts)
        if (name == caption)
            return edit;
    return nullptr;
}

// The media type is remembered as fixed, so mediaTypeChanged sees no change and leaves the fixed
// location in place.
void TBulkLoadForm::fixLocation(qint64 location, qint64 mediaType)
{
    for (const auto& l : m_lookups) {
        if (l->def->kind == EditorKind::StorageLocation)
            l->box->setKeyValue(location);
        else if (l->def->kind == EditorKind::MediaType)
            l->box->setKeyValue(mediaType);
        else
            continue;
        makeFixed(l->box, l->button);
    }
    m_rememberedMediaType = mediaType;
    const auto found = BulkLoader(m_dm).locations({location});
    m_directory->setText(found.empty() ? QString() : found.front().directory);
    applyLocationRules();
}

// Only a real change clears the storage location and directory; picking the same media type again
// leaves them.
void TBulkLoadForm::mediaTypeChanged()
{
    common::DBLookupComboBox* mediaType = lookup(QStringLiteral("Media Type: "));
    if (mediaType->keyValue() != m_rememberedMediaType) {
        lookup(QStringLiteral("Storage Location: "))->setKeyValue(QVariant());
        m_directory->clear();
    }
    m_rememberedMediaType = mediaType->keyValue();
    applyLocationRules();
}

// A real change of category clears the sub-category, which belongs to the old category.
void TBulkLoadForm::categoryChanged()
{
    common::DBLookupComboBox* category = lookup(QStringLiteral("Catagory: "));
    if (category->keyValue() != m_rememberedCategory)
        lookup(QStringLiteral("Sub-Catagory: "))->setKeyValue(QVariant());
    m_rememberedCategory = category->keyValue();
}

// When LocationFieldRules gives no value, every text stays open. Otherwise each text whose flag is
// off is cleared, locked and greyed; for example, rules opening only slide close Page, Picture
// Location, Time Index and Time Length.
void TBulkLoadForm::applyLocationRules()
{
    const std::optional<OpenFields> open = LocationFieldRules(*m_dm.KestrelviewDatabase(),
                                                              lookup(QStringLiteral("Media Type: "))->keyValue());
    for (const LocationTextDef& def : kLocationTexts) {
        QLineEdit* edit = locationText(QString::fromLatin1(def.caption));
        const bool readOnly = open && !((*open).*def.open);
        if (readOnly)
            edit->clear();
        edit->setReadOnly(readOnly);
        setGrey(edit, readOnly);
    }
}

// A box without a choice gives -1 for its field. The people and album lists give only their filled
// rows.
BulkLoadDefaults TBulkLoadForm::defaults() const
{
    BulkLoadDefaults d;
    d.description = m_description->text();
    d.dateText = m_date->text();
    d.useFileDate = m_useFileDate->isChecked();
    const std::pair<const char*, qint64 BulkLoadDefaults::*> ids[] = {
        {"Place: ", &BulkLoadDefaults::place},
        {"Catagory: ", &BulkLoadDefaults::category},
        {"Sub-Catagory: ", &BulkLoadDefaults::subCategory},
        {"Photographer: ", &BulkLoadDefaults::photographer},
        {"Rating: ", &BulkLoadDefaults::rating},
        {"Media Type: ", &BulkLoadDefaults::mediaType},
        {"Storage Location: ", &BulkLoadDefaults::storageLocation},
    };
    for (const auto& [caption, field] : ids)
        d.*field = idOf(lookup(QString::fromLatin1(caption)));
    const std::pair<const char*, QString BulkLoadDefaults::*> texts[] = {
        {"Slide: ", &BulkLoadDefaults::slide},
        {"Page: ", &BulkLoadDefaults::page},
        {"Picture Location: ", &BulkLoadDefaults::pictureLocation},
        {"Time Index: ", &BulkLoadDefaults::timeIndex},
        {"Time Length: ", &BulkLoadDefaults::timeLength},
    };
    for (const auto& [caption, field] : texts)
        d.*field = locationText(QString::fromLatin1(caption))->text();
    d.comments = m_comments->toPlainText();
    d.useTitleMetadata = m_useTitle->isChecked();
    d.useCommentMetadata = m_useComment->isChecked();
    d.pauseAfterEach = m_pause->isChecked();
    d.showPreview = m_showPreview->isChecked();
    d.people = listedIds(m_people);
    d.albums = listedIds(m_albums);
    return d;
}

void TBulkLoadForm::LoadBtnClick()
{
    BulkLoadDefaults d = defaults();
    BulkLoader loader(m_dm);
    const BulkLoader::Mode mode = m_mode == Mode::Load ? BulkLoader::Mode::Load : BulkLoader::Mode::Scan;
    // A refusal from check is shown, and nothing is loaded.
    QStringList refusal = loader.check(d, mode);
    if (!refusal.isEmpty()) {
        common::showError(refusal.join(QLatin1Char('\r')) + QLatin1Char('\r'));
        return;
    }
    // ran, the result of RunWithErrorDisplay, together with the stop message decides below whether
    // the window closes.
    const bool ran = data::RunWithErrorDisplay([&] {
        common::ProcessWindowScope process(QStringLiteral("Loading Database Please Wait"), 0, this);
        loader.progress.line1 = [&](const QString& text) { process->setLine1(text); };
        loader.progress.line2 = [&](const QString& text) {
            process->setLine2(text);
            // Letting events through on each second line keeps the window painted and lets Abort
            // clicks arrive during the load.
            process->processEvents();
        };
        loader.progress.start = [&](int maximum) { process->setMaximum(maximum); };
        loader.progress.step = [&] { process->step(); };
        loader.progress.item = [&](const QString& file) { process->setItem(QDir::toNativeSeparators(file)); };
        // Abort ends the load before the next file; what is loaded stays.
        process->allowStop(QStringLiteral("Abort"));
        connect(process->StopButton, &QPushButton::clicked, this, [&loader] { loader.abort(); });
        // refusal is passed on and may be filled during the run; it is shown after the run and
        // keeps the window open.
        if (m_mode == Mode::Load)
            loader.load(d, refusal);
        else
            loader.scan(d, m_scanLocations, refusal);
    });
    m_pause->setChecked(d.pauseAfterEach);
    // The error lines and loaded count are kept for DoneText, which callers read after the window
    // closes.
    m_errors = loader.errors();
    m_loaded = loader.loadedCount();
    if (!loader.stopMessage().isEmpty())
        common::showError(loader.stopMessage());
    if (!refusal.isEmpty()) {
        common::showError(refusal.join(QLatin1Char('\r')) + QLatin1Char('\r'));
        return;
    }
    // Errors are shown in their own window, but they do not keep this window open.
    if (!m_errors.isEmpty()) {
        TLoadErrorsForm errors(this);
        errors.setLines(m_errors);
        common::showModal(errors);
    }
    // Stopped by a full preview disk: not done, the window stays.
    if (ran && loader.stopMessage().isEmpty())
        accept();
}

QString TBulkLoadForm::DoneText(const QString& heading) const
{
    return heading + QLatin1Char('\r') + BulkLoadTotalsText(m_loaded, static_cast<int>(m_errors.size()));
}

// For example, 3 and 1 give "3 pictures were loaded, 1 listed as an error.", and 1 and 0 give "1
// picture was loaded, 0 listed as errors.".
QString BulkLoadTotalsText(int loaded, int errors)
{
    const QString pictures = loaded == 1 ? QStringLiteral("1 picture was loaded")
                                         : QStringLiteral("%1 pictures were loaded").arg(loaded);
    const QString listed = errors == 1 ? QStringLiteral("1 listed as an error")
                                       : QStringLiteral("%1 listed as errors").arg(errors);
    return pictures + QStringLiteral(", ") + listed + QLatin1Char('.');
}

// Only shows the location's pictures for looking at; nothing chosen there is read back.
void TBulkLoadForm::ViewBtnClick()
{
    const qint64 location = idOf(lookup(QStringLiteral("Storage Location: ")));
    if (location < 0) {
        common::showError(QStringLiteral("Error: Please Select A Storage Location First"));
        return;
    }
    const auto found = BulkLoader(m_dm).locations({location});
    // A directory of blanks counts as no directory.
    if (found.empty() || found.front().directory.trimmed().isEmpty()) {
        common::showError(QStringLiteral("Error: A Directory is Not Specified For This Storage Location"));
        return;
    }
    common::TSelectFileForm select(QStringLiteral("*.jpg;*.jpeg;*.bmp"), {}, {}, this);
    select.setDirectory(found.front().directory);
    common::showModal(select);
}

// Does nothing without a choice. The blank first row is filled only while it is the list's sole
// row; otherwise a row is added, and the same ID may be listed twice.
void TBulkLoadForm::insertInto(QTreeWidget* list, common::DBLookupComboBox* box)
{
    if (!box->keyValue().isValid() || box->keyValue().isNull())
        return;
    QTreeWidgetItem* item = list->topLevelItem(0);
    if (!(list->topLevelItemCount() == 1 && item->text(0).isEmpty()))
        item = new QTreeWidgetItem(list);
    item->setText(0, QString::number(idOf(box)));
    item->setText(1, box->currentText());
}

void TBulkLoadForm::deleteFrom(QTreeWidget* list)
{
    QTreeWidgetItem* item = list->currentItem();
    if (!item)
        return;
    // The sole row is blanked rather than deleted, so the list keeps the row that insertInto fills
    // next.
    if (list->topLevelItemCount() == 1) {
        item->setText(0, QString());
        item->setText(1, QString());
        return;
    }
    delete item;
}

void TBulkLoadForm::InsertPersonClick() { insertInto(m_people, lookup(QStringLiteral("People: "))); }
void TBulkLoadForm::DeletePersonClick() { deleteFrom(m_people); }
void TBulkLoadForm::InsertAlbumClick() { insertInto(m_albums, lookup(QStringLiteral("Album: "))); }
void TBulkLoadForm::DeleteAlbumClick() { deleteFrom(m_albums); }

// Lists each scan choice as a checkable item holding its location ID, all unchecked at the start.
TScanForNewPicturesForm::TScanForNewPicturesForm(data::TProgramDataForm& dm, QWidget* owner)
    : QDialog(owner)
    , m_dm(dm)
{
    setWindowTitle(QStringLiteral("Scan For New Pictures"));
    new common::TSaveFormPosition(this, QStringLiteral("Scan For Pictures"));
    m_list = new QListWidget(this);
    for (const ScanChoice& choice : ScanChoices(dm)) {
        auto* item = new QListWidgetItem(choice.text, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::UserRole, choice.id);
    }
    m_all = new QCheckBox(QStringLiteral("Scan All Storage Locations"), this);
    // clicked fires only on the user's click. Checking or unchecking all items follows the box,
    // but checking single items does not change the box.
    connect(m_all, &QCheckBox::clicked, this, [this](bool on) {
        for (int i = 0; i < m_list->count(); ++i)
            m_list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TScanForNewPicturesForm::OkBtnClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Storage Locations To Scan"), this));
    layout->addWidget(m_list);
    layout->addWidget(m_all);
    layout->addWidget(buttons);
}

// Needs at least one checked location, then opens the bulk load window in scan mode for the
// checked IDs.
void TScanForNewPicturesForm::OkBtnClick()
{
    std::vector<qint64> ids;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            ids.push_back(m_list->item(i)->data(Qt::UserRole).toLongLong());
    if (ids.empty()) {
        common::showError(QStringLiteral("Error: Please Check At Lease One Storage Location!"));
        return;
    }
    TBulkLoadForm load(m_dm, TBulkLoadForm::Mode::Scan, this);
    load.setScanLocations(std::move(ids));
    const bool ran = common::showModal(load) == QDialog::Accepted;
    // The closing box is shown even when the scan window was cancelled, then without the totals.
    common::showInformation(ran ? load.DoneText(QStringLiteral("Scan for pictures compleated"))
                                : QStringLiteral("Scan for pictures compleated"));
    // The chooser closes after the scan window, whatever its result.
    accept();
}

void BulkLoadClick(data::TProgramDataForm& dm, QWidget* owner)
{
    TBulkLoadForm form(dm, TBulkLoadForm::Mode::Load, owner);
    // Totals are shown only when the load window was accepted.
    if (common::showModal(form) == QDialog::Accepted)
        common::showInformation(form.DoneText(QStringLiteral("Bulk Load Compleated!")));
}

void ScanForNewPicturesClick(data::TProgramDataForm& dm, QWidget* owner)
{
    TScanForNewPicturesForm form(dm, owner);
    common::showModal(form);
}

// dm is captured by reference, so it must outlive the registered callback. The callback opens the
// window in Load mode with the location and media type fixed, and returns an empty text when the
// window is cancelled.
void InstallBulkLoadWindows(data::TProgramDataForm& dm)
{
    setScanWindow([&dm](QWidget* owner, qint64 location, qint64 mediaType) {
        TBulkLoadForm form(dm, TBulkLoadForm::Mode::Load, owner);
        form.fixLocation(location, mediaType);
        if (common::showModal(form) != QDialog::Accepted)
            return QString();
        return form.DoneText(QStringLiteral("Scan for pictures compleated"));
    });
}

}  // namespace kv::storage
