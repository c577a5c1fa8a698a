/*
 * Builds the modal "System Settings" dialog as six tab pages whose controls edit the catalogue's
 * settings row and its file-extensions table through the data module. Path and default rows come
 * from the kPathDefs and kDefaultDefs tables. They become PathRow and DefaultRow objects owned by
 * the form and are found again by field name. Edits go straight into SettingsTable, through
 * m_editor, or through data-bound controls. ApplySettingsRights and ExtensionsChange lock controls
 * by the user's rights, the read-only flag and the current extension row. Closing runs FormClose,
 * which saves through SaveSystemSettings (pending extension row first, then the settings) or asks
 * about unsaved changes; SystemSettingsClick opens the form and reports whether it ended accepted.
 */
#include "admin/ui/SystemSettingsForm.h"

#include "common/BackgroundPicture.h"
#include "common/ui/BrowseForFolder.h"
#include "common/ColourValue.h"
#include "common/ui/ControlLocking.h"
#include "common/ui/DataControls.h"
#include "common/FileOperations.h"
#include "common/HelpGuide.h"
#include "common/MessageService.h"
#include "common/ui/ShowModal.h"
#include "common/ui/WindowPosition.h"
#include "data/CatalogueNames.h"
#include "data/DataSet.h"
#include "data/FieldValue.h"
#include "data/LoginData.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "pictures/Scrambling.h"
#include "reference/ui/FileChooser.h"
#include "reference/editors/ui/PickProtocol.h"
#include "security/SecurityData.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QValidator>
#include <QVBoxLayout>

namespace kv::admin {

namespace {

using DM = data::TProgramDataForm;
using reference::EditorKind;

// Selects the branch browse() takes: Folder opens the folder picker, Template and Picture open a
// file dialog with their filter, and DefaultTemplate opens a file dialog that always starts in a
// template folder.
enum class Browse { Folder, Template, DefaultTemplate, Picture };

// A text field with a browse button.
struct PathDef {
    // Column of SettingsTable that the box edits; it is also the key that addPathRow and the
    // lookups match, and the prefix of the box's object name.
    const char* field;
    // Label of the form row.
    const char* caption;
    const char* folderCaption;  // the line of "Browse For Folder"
    // Also decides whether the choice is stored as a template name and whether the background
    // preview is refreshed.
    Browse browse;
};

// folderCaption is filled only for Folder entries. The order here does not set the order on the
// pages; each page builder asks for its rows by field.
constexpr PathDef kPathDefs[] = {
    {.field = "CalDirectory",
     .caption = "Calendar Directory:",
     .folderCaption = "Calendar Directory",
     .browse = Browse::Folder},
    {.field = "BackgroundBitmap", .caption = "Background Bitmap:", .folderCaption = "", .browse = Browse::Picture},
    {.field = "GenerateLocation",
     .caption = "Generate Location:",
     .folderCaption = "Generate Location",
     .browse = Browse::Folder},
    {.field = "ImageDirectory",
     .caption = "Image Directory:",
     .folderCaption = "Image Directory",
     .browse = Browse::Folder},
    {.field = "ExtraFiles", .caption = "Extra Files:", .folderCaption = "Extra Files", .browse = Browse::Folder},
    {.field = "BirthdayTemplate", .caption = "Birthday Template:", .folderCaption = "", .browse = Browse::Template},
    {.field = "AddressTemplate", .caption = "Address Template", .folderCaption = "", .browse = Browse::Template},
    {.field = "PersonTemplate", .caption = "Person Template:", .folderCaption = "", .browse = Browse::Template},
    {.field = "PreviewDir",
     .caption = "Preview Directory:",
     .folderCaption = "Preview Directory",
     .browse = Browse::Folder},
    {.field = "DefaultIndexTemplate",
     .caption = "Default Index Template:",
     .folderCaption = "",
     .browse = Browse::DefaultTemplate},
    {.field = "DefaultDetailTemplate",
     .caption = "Default Detail Template:",
     .folderCaption = "",
     .browse = Browse::DefaultTemplate},
};

// A default reference of new pictures: its list, its editor and the pick
// question.
struct DefaultDef {
    // Settings column that stores the chosen key; also the box's data field and the name that
    // reset and lookup use.
    const char* field;
    const char* caption;
    // Editor kind passed to PickIntoField; MediaType also turns on the focus tracking in
    // buildDefaultPage.
    EditorKind kind;
    // Pointer to the data module's member whose source fills the combo's list.
    data::DataSource DM::*source;
    // Column of the list stored into the settings field; listField is the column shown in the
    // combo.
    const char* keyField;
    const char* listField;
    // Text handed to PickIntoField with the picked row.
    const char* question;
};

// buildDefaultPage makes one row per entry, in this order.
const DefaultDef kDefaultDefs[] = {
    {.field = "DefaultPlaceID",
     .caption = "Place:",
     .kind = EditorKind::Place,
     .source = &DM::PlaceSource,
     .keyField = "PlaceID",
     .listField = "PlaceDescription",
     .question = "Do you want to use %s% for the Place?"},
    {.field = "DefaultCatagoryID",
     .caption = "Category:",
     .kind = EditorKind::Category,
     .source = &DM::CategorySource,
     .keyField = "CatagoryID",
     .listField = "CatagoryDescription",
     .question = "Do you want to use %s% for the Category?"},
    {.field = "DefaultPhotographerID",
     .caption = "Photographer:",
     .kind = EditorKind::Person,
     .source = &DM::PersonSource,
     .keyField = "PersonID",
     .listField = "PersonDescription",
     .question = "Do you want to use %s% for the Photographer?"},
    {.field = "DefaultRatingID",
     .caption = "Rating",
     .kind = EditorKind::Rating,
     .source = &DM::RatingSource,
     .keyField = "RatingID",
     .listField = "RatingDescription",
     .question = "Do you want to use %s% for the Rating?"},
    {.field = "DefaultMediaTypeID",
     .caption = "Media Type",
     .kind = EditorKind::MediaType,
     .source = &DM::MeditaTypeSource,
     .keyField = "MediaTypeID",
     .listField = "MediaTypeDescription",
     .question = "Do you want to use %s% for the Media Type?"},
    {.field = "DefaultStorageLocationID",
     .caption = "Storage Location",
     .kind = EditorKind::StorageLocation,
     .source = &DM::StorageLocationSource,
     .keyField = "StorageLocationID",
     .listField = "StorageLocationDescriptio",
     .question = "Do you want to use %s% for the Storage Location?"},
    {.field = "DefaultAlbumID",
     .caption = "Album",
     .kind = EditorKind::Album,
     .source = &DM::AlbumSource,
     .keyField = "AlbumID",
     .listField = "AlbumDescription",
     .question = "Do you want to use %s% for the Album?"},
};

// Qt file-dialog filters, separated by ";;"; each is a label with its patterns in brackets.
const QString kHtmlFilter = QStringLiteral("HTML  (*.htm;*.html);;All Files (*.*)");
const QString kPictureFilter = QStringLiteral("Pictures (*.jpg;*.jpeg;*.bmp);;All Files (*.*)");
// Asked through askDestructive when saving changes the encryption key, as the confirmation handed
// to m_editor.save.
const QString kKeyWarning = QStringLiteral(
    "Warning: Changing The Encryption Key Can take Some Time Depending On The Number Of Preview Images You Have.  "
    "Do Not Interrupt This Process Or Some Of Your Preview Images May Not Be Viewable.  Are You Sure You Want To "
    "Change The Encryption Key?");

// Keys hold only characters the scrambling keeps as themselves: two keys
// that differ only in characters it would turn into "?" must not look
// different while scrambling alike.
class KeyValidator : public QValidator {
public:
    using QValidator::QValidator;
    // The whole input is refused as soon as one character fails, and the input is never changed. A
    // typed or pasted character that the scrambling would not keep therefore never reaches the
    // field.
    State validate(QString& input, int&) const override
    {
        for (QChar c : input)
            if (!pictures::KeyKeepsCharacter(c))
                return Invalid;
        return Acceptable;
    }
};

// Extensions are typed in lower case.
class LowerCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Lower-cases in place and always accepts, so typing "JPG" shows and stores "jpg".
    State validate(QString& input, int&) const override
    {
        input = input.toLower();
        return Acceptable;
    }
};

// Empty text becomes a null value rather than an empty string, so clearing a path box nulls its
// field.
QVariant textValue(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); }

// Restores the process's current directory when a file dialog is done.
class CurrentDirectoryKeeper {
public:
    // The directory is taken at construction, so the keeper must exist before the dialog runs. In
    // browse() it lives until the end of its case block, after ChooseFile has returned.
    CurrentDirectoryKeeper()
        : m_path(QDir::currentPath())
    {
    }
    ~CurrentDirectoryKeeper() { QDir::setCurrent(m_path); }
    // Not copyable, so each captured path is restored exactly once.
    CurrentDirectoryKeeper(const CurrentDirectoryKeeper&) = delete;
    CurrentDirectoryKeeper& operator=(const CurrentDirectoryKeeper&) = delete;

private:
    QString m_path;
};

// The main widget takes all spare width and the optional button keeps its natural size. Zero
// margins keep the pair aligned with plain fields; a null button gives a row with the main widget
// alone.
QWidget* row(QWidget* main, QWidget* button)
{
    auto* w = new QWidget;
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(main, 1);
    if (button)
        layout->addWidget(button);
    return w;
}

}  // namespace

// Each row is heap-allocated and owned through a unique_ptr in m_paths. Growing the vector never
// moves it, so the raw pointer captured by its button's lambda stays valid for the form's life.
struct TSystemSettingsForm::PathRow {
    const PathDef* def;
    QLineEdit* box;
    QPushButton* button;
};

// Owned by m_defaults in the same way, so the pick lambda's raw pointer stays valid.
struct TSystemSettingsForm::DefaultRow {
    const DefaultDef* def;
    common::DBLookupComboBox* box;
    QPushButton* reset;
    QPushButton* pick;
};

// m_allLocations is a ListAllRowsScope for storage locations, held by unique_ptr for as long as
// the form exists and released with it.
TSystemSettingsForm::TSystemSettingsForm(data::TProgramDataForm& dm, bool databaseReadOnly, QWidget* owner)
    : common::TCloseStepDialog(owner)
    , m_dm(dm)
    , m_readOnly(databaseReadOnly)
    , m_editor(dm, databaseReadOnly)
    , m_allLocations(std::make_unique<reference::ListAllRowsScope>(dm, EditorKind::StorageLocation))
{
    setObjectName(QStringLiteral("SystemSettingsForm"));
    setWindowTitle(QStringLiteral("System Settings"));
    setProperty("helpContext", kHelpContext);
    // The missing-row error is shown only for an open, empty, writable settings table; the form is
    // still built.
    if (dm.SettingsTable.active() && dm.SettingsTable.isEmpty() && !databaseReadOnly)
        common::showError(QStringLiteral("The settings row of the catalogue is missing."));

    // All pages are built before the opening steps below, because those steps reach controls by
    // member pointer or by field lookup.
    PageControl = new QTabWidget(this);
    PageControl->addTab(buildGeneralPage(), QStringLiteral("General Settings"));
    PageControl->addTab(buildPreviewPage(), QStringLiteral("Preview Settings"));
    PageControl->addTab(buildDefaultPage(), QStringLiteral("Default Settings"));
    PageControl->addTab(buildFtpPage(), QStringLiteral("FTP"));
    PageControl->addTab(buildShowPage(), QStringLiteral("Show"));
    PageControl->addTab(buildExtensionsPage(), QStringLiteral("Extensions"));

    HelpBtn = new QPushButton(QStringLiteral("Help"), this);
    HelpBtn->setEnabled(common::HelpAvailable());
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    OKBtn->setDefault(true);
    // Both buttons close through done() with their result, so the dialog's close handling sees
    // whether OK or Close was pressed.
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(HelpBtn);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    setMinimumWidth(640);
    layout->addLayout(buttons);

    // Opening: the background shown, the preview boxes by "Show Preview".
    showBackground(m_editor.shownText(QStringLiteral("BackgroundBitmap")));
    // A null "Show Preview" leaves the preview boxes as built; a stored value enables or disables
    // them.
    if (!dm.SettingsTable.isNull(data::fields::ShowPreview))
        enablePreviewBoxes(data::readBool(dm.SettingsTable, data::fields::ShowPreview));
    ApplySettingsRights();
    ExtensionsChange();
    // Parented to the dialog, so Qt deletes it with the form.
    new common::TSaveFormPosition(this, QStringLiteral("System Settings"));
}

TSystemSettingsForm::~TSystemSettingsForm() = default;

void TSystemSettingsForm::addPathRow(QFormLayout* form, const QString& field, QWidget* parent)
{
    // Linear search of kPathDefs by field name.
    const PathDef* def = nullptr;
    for (const PathDef& d : kPathDefs)
        if (field == QLatin1String(d.field))
            def = &d;
    auto path = std::make_unique<PathRow>(
        PathRow{def, new QLineEdit(parent), new QPushButton(QStringLiteral("..."), parent)});
    path->button->setFixedWidth(32);
    path->box->setObjectName(field + QStringLiteral("Edit"));
    path->box->setText(m_editor.shownText(field));
    common::LimitToField(path->box, m_dm.SettingsTable, field);
    // textEdited fires only on user typing, not on setText. The initial fill and the setText in
    // browse() therefore write nothing back.
    connect(path->box, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        common::storeFieldValue(&m_dm.SettingsTable, field, textValue(text));
    });
    // Stable because the row lives on the heap under m_paths, as noted at PathRow.
    PathRow* raw = path.get();
    connect(path->button, &QPushButton::clicked, this, [this, raw] { browse(*raw); });
    form->addRow(QString::fromLatin1(def->caption), row(path->box, path->button));
    // Registered so that pathBox, browseButton and ApplySettingsRights can reach the row later.
    m_paths.push_back(std::move(path));
}

QSpinBox* TSystemSettingsForm::makeNumberBox(const QString& field, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(field + QStringLiteral("Edit"));
    // The range comes from the SettingsNumberFields entry with the same name; with no entry the
    // QSpinBox keeps its own default range.
    for (const SettingsNumberField& f : SettingsNumberFields())
        if (field == QLatin1String(f.field))
            box->setRange(static_cast<int>(f.minimum), static_cast<int>(f.maximum));
    // The value is set before the valueChanged connection, so filling the box writes nothing.
    // Clamping is for display only: a stored 5000 with a maximum of 2000 shows 2000, while the
    // field keeps 5000.
    box->setValue(static_cast<int>(std::clamp<qint64>(m_editor.number(field), box->minimum(), box->maximum())));
    // A stored value outside the box's range is kept unless the box is changed.
    connect(box, &QSpinBox::valueChanged, this, [this, field](int value) { m_editor.setNumber(field, value); });
    // Lets numberBox() and ApplySettingsRights find the box by field.
    m_numberBoxes.emplace_back(field, box);
    return box;
}

// nullValue is the state shown while the field is null; "Program Sound Enabled" and "Show On Top"
// pass true, so a null field shows checked.
QCheckBox* TSystemSettingsForm::makeCheckBox(const QString& field, const QString& caption, bool nullValue,
                                             QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(field + QStringLiteral("Check"));
    box->setChecked(data::readBool(m_dm.SettingsTable, field, nullValue));
    // clicked fires only on user action, not on setChecked, so a null field stays null until the
    // box is clicked.
    connect(box, &QCheckBox::clicked, this,
            [this, field](bool checked) { common::storeFieldValue(&m_dm.SettingsTable, field, checked); });
    m_checkBoxes.emplace_back(field, box);
    return box;
}

QWidget* TSystemSettingsForm::buildGeneralPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->addRow(makeCheckBox(QStringLiteral("AutoLogin"), QStringLiteral("Auto Login"), false, page));
    form->addRow(makeCheckBox(QStringLiteral("DisableLogin"), QStringLiteral("Disable Login"), false, page));
    addPathRow(form, QStringLiteral("CalDirectory"), page);
    // Bound through the data source rather than storeFieldValue; the validator restricts what can
    // be typed.
    EncryptionKeyEdit = new common::DBEdit(page);
    EncryptionKeyEdit->setDataSource(&m_dm.SettingsSource);
    EncryptionKeyEdit->setDataField(QStringLiteral("EncryptionKey"));
    EncryptionKeyEdit->setValidator(new KeyValidator(EncryptionKeyEdit));
    form->addRow(QStringLiteral("Encryption Key:"), EncryptionKeyEdit);
    addPathRow(form, QStringLiteral("BackgroundBitmap"), page);
    BackgroundPreviewGroup = new QGroupBox(QStringLiteral("Background Preview"), page);
    BackgroundPreview = new QLabel(BackgroundPreviewGroup);
    // Fixed 160 by 90 box; scaled contents stretch any picture to fill it, whatever its aspect.
    BackgroundPreview->setFixedSize(160, 90);
    BackgroundPreview->setScaledContents(true);
    auto* previewLayout = new QVBoxLayout(BackgroundPreviewGroup);
    previewLayout->addWidget(BackgroundPreview, 0, Qt::AlignCenter);
    form->addRow(BackgroundPreviewGroup);
    addPathRow(form, QStringLiteral("GenerateLocation"), page);
    addPathRow(form, QStringLiteral("ImageDirectory"), page);
    addPathRow(form, QStringLiteral("ExtraFiles"), page);
    addPathRow(form, QStringLiteral("BirthdayTemplate"), page);
    addPathRow(form, QStringLiteral("AddressTemplate"), page);
    addPathRow(form, QStringLiteral("PersonTemplate"), page);
    QSpinBox* detailSize = makeNumberBox(QStringLiteral("DetailPictureSize"), page);
    detailSize->setToolTip(QStringLiteral("The longest side, in pixels, of the pictures on generated detail pages"));
    // A read-only catalogue of an older level has no such field.
    detailSize->setEnabled(m_dm.SettingsTable.hasField(data::fields::DetailPictureSize));
    form->addRow(QStringLiteral("Detail Picture Size:"), detailSize);
    form->addRow(
        makeCheckBox(QStringLiteral("ProgramSoundEnabled"), QStringLiteral("Program Sound Enabled"), true, page));
    return page;
}

QWidget* TSystemSettingsForm::buildPreviewPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->addRow(QStringLiteral("Preview Size Width:"), makeNumberBox(QStringLiteral("PreviewSizeX"), page));
    form->addRow(QStringLiteral("Preview Size Height:"), makeNumberBox(QStringLiteral("PreviewSizeY"), page));
    // Two handlers hang on clicked: the store from makeCheckBox, connected first, and
    // ShowPreviewClick. Qt calls them in connection order, so the field is written before the
    // boxes are enabled.
    QCheckBox* showPreview = makeCheckBox(QStringLiteral("ShowPreview"), QStringLiteral("Show Preview"), false, page);
    connect(showPreview, &QCheckBox::clicked, this, &TSystemSettingsForm::ShowPreviewClick);
    form->addRow(showPreview);
    addPathRow(form, QStringLiteral("PreviewDir"), page);
    return page;
}

QWidget* TSystemSettingsForm::buildDefaultPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    // Builds one row per kDefaultDefs entry: a lookup combo bound to the settings field, a Reset
    // button and a "..." pick button.
    for (const DefaultDef& def : kDefaultDefs) {
        auto d = std::make_unique<DefaultRow>(DefaultRow{&def, new common::DBLookupComboBox(page),
                                                         new QPushButton(QStringLiteral("Reset"), page),
                                                         new QPushButton(QStringLiteral("..."), page)});
        const QString field = QString::fromLatin1(def.field);
        d->box->setObjectName(field + QStringLiteral("Lookup"));
        d->pick->setFixedWidth(32);
        // Dereferences the member pointer to get the data module's source for this default's list.
        d->box->setListSource(&(m_dm.*def.source));
        d->box->setKeyField(QString::fromLatin1(def.keyField));
        d->box->setListField(QString::fromLatin1(def.listField));
        d->box->setDataSource(&m_dm.SettingsSource);
        d->box->setDataField(field);
        DefaultRow* raw = d.get();
        // Reset stores null in the field, leaving the default unset.
        connect(d->reset, &QPushButton::clicked, this,
                [this, field] { common::storeFieldValue(&m_dm.SettingsTable, field, QVariant()); });
        connect(d->pick, &QPushButton::clicked, this, [this, raw] { pick(*raw); });
        // Only the media type row brackets its editing with rememberMediaType and mediaTypeLeft:
        // focus changes go through eventFilter, and a chosen item calls mediaTypeLeft at once.
        if (def.kind == EditorKind::MediaType) {
            d->box->installEventFilter(this);
            connect(d->box, &QComboBox::activated, this, [this] { m_editor.mediaTypeLeft(); });
        }
        auto* line = new QWidget(page);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(d->box, 1);
        layout->addWidget(d->reset);
        layout->addWidget(d->pick);
        form->addRow(QString::fromLatin1(def.caption), line);
        m_defaults.push_back(std::move(d));
    }
    // The two default template rows follow the lookups on the same page.
    addPathRow(form, QStringLiteral("DefaultIndexTemplate"), page);
    addPathRow(form, QStringLiteral("DefaultDetailTemplate"), page);
    return page;
}

QWidget* TSystemSettingsForm::buildFtpPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    // Makes a DBEdit bound to the settings row, named after its field plus "Edit".
    auto bound = [this, page](const char* field) {
        auto* edit = new common::DBEdit(page);
        edit->setObjectName(QString::fromLatin1(field) + QStringLiteral("Edit"));
        edit->setDataSource(&m_dm.SettingsSource);
        edit->setDataField(QString::fromLatin1(field));
        return edit;
    };
    FTPSiteEdit = bound("FTPSite");
    FTPUserNameEdit = bound("FTPUserName");
    FTPPasswordEdit = bound("FTPPassword");
    FTPPasswordEdit->setEchoMode(QLineEdit::Password);
    FTPLocationEdit = bound("FTPLocation");
    form->addRow(QStringLiteral("FTP Site:"), FTPSiteEdit);
    // The port uses a number box, so its range comes from SettingsNumberFields.
    form->addRow(QStringLiteral("Port:"), makeNumberBox(QStringLiteral("FTPPort"), page));
    form->addRow(QStringLiteral("User Name:"), FTPUserNameEdit);
    form->addRow(QStringLiteral("Password:"), FTPPasswordEdit);
    form->addRow(QStringLiteral("Location:"), FTPLocationEdit);
    form->addRow(makeCheckBox(QStringLiteral("FTPPassive"), QStringLiteral("Use Passive Mode"), false, page));
    return page;
}

QWidget* TSystemSettingsForm::buildShowPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    BackgroundColourSample = new QPushButton(page);
    BackgroundColourSample->setObjectName(QStringLiteral("BackgroundColourSample"));
    BackgroundColourSample->setFixedSize(60, 24);
    BackgroundColourSample->setFlat(true);
    BackgroundColourSample->setAutoFillBackground(true);
    // Must follow the sample's creation, since setColourSample styles it; the stored number is
    // turned into a colour by ColourFromStoredValue.
    setColourSample(common::ColourFromStoredValue(m_editor.number(QStringLiteral("ShowBackground"))));
    connect(BackgroundColourSample, &QPushButton::clicked, this, &TSystemSettingsForm::BackgroundColourClick);
    form->addRow(QStringLiteral("Background Color:"), BackgroundColourSample);
    form->addRow(QStringLiteral("Interval"), makeNumberBox(QStringLiteral("ShowInterval"), page));
    form->addRow(makeCheckBox(QStringLiteral("ShowOnTop"), QStringLiteral("Show On Top"), true, page));
    form->addRow(QStringLiteral("Max Zoom Size:"), makeNumberBox(QStringLiteral("ShowMaxSize"), page));
    ShowMinutesGroup = new common::DBRadioGroup(page);
    // The two buttons carry the stored values 0 and 1.
    ShowMinutesGroup->setItems({QStringLiteral("Seconds"), QStringLiteral("Minutes")}, {0, 1});
    ShowMinutesGroup->setDataSource(&m_dm.SettingsSource);
    ShowMinutesGroup->setDataField(QStringLiteral("ShowMinutes"));
    // Null means seconds: shown so, stored only when chosen.
    if (ShowMinutesGroup->itemIndex() < 0)
        ShowMinutesGroup->button(0)->setChecked(true);
    form->addRow(ShowMinutesGroup);
    return page;
}

// The read-only grid and the controls below share FileExtensionsSource. The grid only shows and
// selects rows; editing goes through the bound controls and the Save, Insert and Delete buttons.
QWidget* TSystemSettingsForm::buildExtensionsPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* grid = new common::DBGrid(page);
    ExtensionsGrid = grid;
    grid->setDataSource(&m_dm.FileExtensionsSource);
    grid->setColumns({{QStringLiteral("FileExtensionID"), QStringLiteral("ID")},
                      {QStringLiteral("FileExtensionDescription"), QStringLiteral("File Extension")},
                      {QStringLiteral("IsVideoExtension"), QStringLiteral("Video")},
                      {QStringLiteral("FileExtensionAllowDelete"), QStringLiteral("Can Delete")}});
    grid->setReadOnly(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grid, 1);

    auto* form = new QFormLayout;
    // Generic lambda, so it serves DBEdit, DBCheckBox and DBMemo alike: any control with
    // setDataSource and setDataField.
    auto bound = [this, page]<class Control>(Control* control, const char* field) {
        control->setDataSource(&m_dm.FileExtensionsSource);
        control->setDataField(QString::fromLatin1(field));
        return control;
    };
    ExtensionIDEdit = bound(new common::DBEdit(page), "FileExtensionID");
    // The ID is never editable here.
    common::SetEditReadOnly(ExtensionIDEdit, true);
    ExtensionEdit = bound(new common::DBEdit(page), "FileExtensionDescription");
    ExtensionEdit->setValidator(new LowerCaseValidator(ExtensionEdit));
    CanDeleteCheck = bound(new common::DBCheckBox(QStringLiteral("Can Delete"), page), "FileExtensionAllowDelete");
    // Always disabled: the flag is set only by ExtensionInsertBtnClick, which marks every new row
    // deletable.
    CanDeleteCheck->setEnabled(false);
    IsVideoCheck = bound(new common::DBCheckBox(QStringLiteral("Is Video File"), page), "IsVideoExtension");
    ExtensionCommentsMemo = bound(new common::DBMemo(page), "FileExtensionComments");
    ExtensionCommentsMemo->setMaximumHeight(60);
    ModifiedByLabel = new QLabel(QStringLiteral("Modified By:"), page);
    ModifiedByText = new QLabel(page);
    ModifiedDateText = new QLabel(page);
    form->addRow(QStringLiteral("ID:"), ExtensionIDEdit);
    form->addRow(QStringLiteral("File Extension::"), ExtensionEdit);
    auto* flags = new QHBoxLayout;
    flags->addWidget(CanDeleteCheck);
    flags->addWidget(IsVideoCheck);
    flags->addStretch(1);
    form->addRow(flags);
    form->addRow(QStringLiteral("Comments:"), ExtensionCommentsMemo);
    auto* modified = new QHBoxLayout;
    modified->addWidget(ModifiedByText);
    modified->addWidget(ModifiedDateText);
    modified->addStretch(1);
    form->addRow(ModifiedByLabel, modified);
    layout->addLayout(form);

    ExtensionSaveBtn = new QPushButton(QStringLiteral("Save"), page);
    ExtensionInsertBtn = new QPushButton(QStringLiteral("Insert"), page);
    ExtensionDeleteBtn = new QPushButton(QStringLiteral("Delete"), page);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ExtensionSaveBtn);
    buttons->addWidget(ExtensionInsertBtn);
    buttons->addWidget(ExtensionDeleteBtn);
    layout->addLayout(buttons);
    connect(ExtensionSaveBtn, &QPushButton::clicked, this, &TSystemSettingsForm::ExtensionSaveBtnClick);
    connect(ExtensionInsertBtn, &QPushButton::clicked, this, &TSystemSettingsForm::ExtensionInsertBtnClick);
    connect(ExtensionDeleteBtn, &QPushButton::clicked, this, &TSystemSettingsForm::ExtensionDeleteBtnClick);
    // Both record moves and edit or insert state changes rerun ExtensionsChange, so the locks and
    // "Modified By" follow the current row.
    connect(&m_dm.FileExtensionsSource, &data::DataSource::recordChanged, this, &TSystemSettingsForm::ExtensionsChange);
    connect(&m_dm.FileExtensionsSource, &data::DataSource::stateChanged, this, &TSystemSettingsForm::ExtensionsChange);
    return page;
}

// ---- Controls by field

QLineEdit* TSystemSettingsForm::pathBox(const QString& field) const
{
    // Linear scan; a field with no path row gives null.
    for (const auto& p : m_paths)
        if (field == QLatin1String(p->def->field))
            return p->box;
    return nullptr;
}

QPushButton* TSystemSettingsForm::browseButton(const QString& field) const
{
    for (const auto& p : m_paths)
        if (field == QLatin1String(p->def->field))
            return p->button;
    return nullptr;
}

QSpinBox* TSystemSettingsForm::numberBox(const QString& field) const
{
    // Linear scan by field name; null when no number box was made for it.
    for (const auto& [name, box] : m_numberBoxes)
        if (name == field)
            return box;
    return nullptr;
}

QCheckBox* TSystemSettingsForm::checkBox(const QString& field) const
{
    for (const auto& [name, box] : m_checkBoxes)
        if (name == field)
            return box;
    return nullptr;
}

common::DBLookupComboBox* TSystemSettingsForm::defaultBox(const QString& field) const
{
    // Linear scan over the default rows; null for a field outside kDefaultDefs.
    for (const auto& d : m_defaults)
        if (field == QLatin1String(d->def->field))
            return d->box;
    return nullptr;
}

QPushButton* TSystemSettingsForm::resetButton(const QString& field) const
{
    for (const auto& d : m_defaults)
        if (field == QLatin1String(d->def->field))
            return d->reset;
    return nullptr;
}

QPushButton* TSystemSettingsForm::pickButton(const QString& field) const
{
    for (const auto& d : m_defaults)
        if (field == QLatin1String(d->def->field))
            return d->pick;
    return nullptr;
}

// ---- Rights

void TSystemSettingsForm::ApplySettingsRights()
{
    // Controls lock when the user lacks the settings right or the catalogue is read-only.
    const bool locked = !security::SecurityData().CanModifySettings || m_readOnly;
    for (const auto& p : m_paths) {
        common::SetEditReadOnly(p->box, locked);
        // SetControlEnabled is given the lock flag here, as SetEditReadOnly is, and
        // ExtensionsChange passes !editable the same way.
        common::SetControlEnabled(p->button, locked);
    }
    for (const auto& d : m_defaults) {
        common::SetEditReadOnly(d->box, locked);
        common::SetControlEnabled(d->reset, locked);
        common::SetControlEnabled(d->pick, locked);
    }
    for (const auto& [field, box] : m_numberBoxes)
        common::SetEditReadOnly(box, locked);
    for (const auto& [field, box] : m_checkBoxes)
        common::SetControlEnabled(box, locked);
    for (QWidget* edit : {static_cast<QWidget*>(EncryptionKeyEdit), static_cast<QWidget*>(FTPSiteEdit),
                          static_cast<QWidget*>(FTPUserNameEdit), static_cast<QWidget*>(FTPPasswordEdit),
                          static_cast<QWidget*>(FTPLocationEdit)})
        common::SetEditReadOnly(edit, locked);
    common::SetEditReadOnly(ShowMinutesGroup, locked);
    // Insert depends only on the rights; Save and Delete depend on the current row, in
    // ExtensionsChange.
    common::SetControlEnabled(ExtensionInsertBtn, locked);
    // Visibility of the modified details follows its own right, separate from the lock.
    const bool seesModified = security::SecurityData().CanViewModified;
    ModifiedByLabel->setVisible(seesModified);
    ModifiedByText->setVisible(seesModified);
    ModifiedDateText->setVisible(seesModified);
    // Refreshes the extension controls, since they also depend on the rights.
    ExtensionsChange();
}

void TSystemSettingsForm::enablePreviewBoxes(bool enabled)
{
    // The four preview controls are found by field. Besides enabling them, their base colour is
    // set to the editable or locked colour.
    for (QWidget* w : {static_cast<QWidget*>(numberBox(QStringLiteral("PreviewSizeX"))),
                       static_cast<QWidget*>(numberBox(QStringLiteral("PreviewSizeY"))),
                       static_cast<QWidget*>(pathBox(QStringLiteral("PreviewDir"))),
                       static_cast<QWidget*>(browseButton(QStringLiteral("PreviewDir")))}) {
        w->setEnabled(enabled);
        QPalette palette = w->palette();
        palette.setColor(QPalette::Base, enabled ? common::editableControlColour() : common::lockedControlColour());
        w->setPalette(palette);
    }
}

void TSystemSettingsForm::ShowPreviewClick()
{
    // Reads the box after its own click handler has already stored the new state.
    enablePreviewBoxes(checkBox(QStringLiteral("ShowPreview"))->isChecked());
}

// ---- Browse buttons

namespace {

// Where a template's file dialog opens: the folder of the template named
// when it exists, else the shipped Templates folder.
QString templateFolderOf(const QString& file)
{
    // For "C:/x/t.htm" the folder is "C:/x" when that is an existing directory; an empty name or a
    // missing folder gives the shipped Templates folder.
    const QString folder = file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : data::ShippedTemplatesFolder();
}

}  // namespace

void TSystemSettingsForm::browse(PathRow& path)
{
    const QString field = QString::fromLatin1(path.def->field);
    const QString current = path.box->text();
    // The field's default for the editor's folders. It is the start folder when the box is empty,
    // and a current value equal to it is never preselected.
    const QString fallback = SettingsFieldDefault(field, m_editor.folders());
    QString chosen;
    switch (path.def->browse) {
    case Browse::Folder: {
        const std::optional<QString> folder = common::BrowseForFolder(
            this, QString::fromLatin1(path.def->folderCaption), current.isEmpty() ? fallback : current);
        // A cancelled folder pick stores nothing.
        if (!folder)
            return;
        chosen = *folder;
        break;
    }
    case Browse::Template:
    case Browse::Picture: {
        // The process's current directory is put back when this block ends, whatever the dialog
        // does to it.
        const CurrentDirectoryKeeper keeper;
        reference::FileRequest request;
        request.caption = QStringLiteral("Open");
        request.filter = path.def->browse == Browse::Picture ? kPictureFilter : kHtmlFilter;
        // A template box holds a stored name, so TemplateFile resolves it to a file. The
        // background picture path is used as typed.
        const QString file = path.def->browse == Browse::Template ? data::TemplateFile(current) : current;
        // The current file is preselected only when it is not the default and exists as a file.
        if (current != fallback && QFileInfo(file).isFile())
            request.startFile = file;
        if (path.def->browse == Browse::Template)
            request.startDirectory = templateFolderOf(file);
        chosen = reference::ChooseFile(this, request);
        break;
    }
    case Browse::DefaultTemplate: {
        const CurrentDirectoryKeeper keeper;
        reference::FileRequest request;
        request.caption = QStringLiteral("Open");
        request.filter = kHtmlFilter;
        // Default templates never preselect a file and only choose the start folder.
        request.startDirectory = templateFolderOf(data::TemplateFile(current));
        chosen = reference::ChooseFile(this, request);
        break;
    }
    }
    // Empty means the file dialog was cancelled.
    if (chosen.isEmpty())
        return;
    // A shipped template is stored by its name in the Templates folder, so
    // that every workstation finds its own copy.
    if (path.def->browse == Browse::Template || path.def->browse == Browse::DefaultTemplate)
        chosen = data::StoredTemplateName(chosen);
    // The value is stored first. The box and the preview change only when the table took the
    // value, so they never show a value the table refused.
    if (!common::storeFieldValue(&m_dm.SettingsTable, field, chosen))
        return;
    path.box->setText(chosen);
    if (path.def->browse == Browse::Picture)
        showBackground(chosen);
}

void TSystemSettingsForm::showBackground(const QString& file)
{
    // Falls back to the built-in background when the name is empty, the file is missing or its
    // drive not ready, or it cannot be read.
    QImage picture;
    if (!file.isEmpty() && common::FileExistsOnReadyDrive(file)) {
        QImageReader reader(file);
        // Applies the orientation recorded in the image's metadata, so rotated photos preview
        // upright.
        reader.setAutoTransform(true);
        picture = reader.read();
    }
    if (picture.isNull())
        picture = common::BuiltInBackground();
    BackgroundPreview->setPixmap(QPixmap::fromImage(picture));
}

// ---- Defaults

void TSystemSettingsForm::pick(DefaultRow& d)
{
    // Passed to PickIntoField, which gets the same rights and read-only test as the form's
    // controls.
    const bool mayChange = security::SecurityData().CanModifySettings && !m_readOnly;
    const bool mediaType = d.def->kind == EditorKind::MediaType;
    // Brackets the media type pick like a focus change of its combo: remember before,
    // mediaTypeLeft after.
    if (mediaType)
        m_editor.rememberMediaType();
    reference::PickIntoField(m_dm, d.def->kind, m_dm.SettingsTable, QString::fromLatin1(d.def->field), mayChange,
                             QString::fromLatin1(d.def->question), this);
    if (mediaType)
        m_editor.mediaTypeLeft();
    // The album pick ends the window, as OK does.
    if (d.def->kind == EditorKind::Album)
        done(QDialog::Accepted);
}

bool TSystemSettingsForm::eventFilter(QObject* watched, QEvent* event)
{
    // Installed only on the media type combo: focus in remembers the current type, focus out calls
    // mediaTypeLeft.
    if (watched == defaultBox(QStringLiteral("DefaultMediaTypeID"))) {
        if (event->type() == QEvent::FocusIn)
            m_editor.rememberMediaType();
        else if (event->type() == QEvent::FocusOut)
            m_editor.mediaTypeLeft();
    }
    // Always forwards to the base dialog, so no event is consumed here.
    return common::TCloseStepDialog::eventFilter(watched, event);
}

// ---- Show page

void TSystemSettingsForm::setColourSample(const QColor& colour)
{
    // m_colour is the current colour: the colour dialog starts from it and it is what gets stored.
    m_colour = colour;
    // colour.name() gives "#rrggbb", which the style sheet accepts as a background colour.
    BackgroundColourSample->setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid black;").arg(colour.name()));
}

void TSystemSettingsForm::BackgroundColourClick()
{
    // ApplySettingsRights does not lock this flat sample button, so the rights are checked here
    // and a locked click does nothing.
    if (!security::SecurityData().CanModifySettings || m_readOnly)
        return;
    QColorDialog dialog(m_colour, this);
    if (common::showModal(dialog) != QDialog::Accepted)
        return;
    setColourSample(dialog.selectedColor());
    // Stores m_colour, which setColourSample has just updated, as the number form given by
    // StoredValueFromColour.
    m_editor.setNumber(QStringLiteral("ShowBackground"), common::StoredValueFromColour(m_colour));
}

// ---- Extensions page

bool TSystemSettingsForm::extensionEditing() const
{
    // True while the current extension row has unposted edits or is a new row.
    const data::DataSet::State s = m_dm.FileExtensionsTable.state();
    return s == data::DataSet::State::Edit || s == data::DataSet::State::Insert;
}

void TSystemSettingsForm::ExtensionsChange()
{
    // Returns early until the extensions page has created its Save button.
    if (!ExtensionSaveBtn)
        return;
    data::Table& t = m_dm.FileExtensionsTable;
    // A row exists when the table is open and either has rows or is inserting the first row into
    // an empty table.
    const bool hasRow = t.active() && (!t.isEmpty() || t.state() == data::DataSet::State::Insert);
    const bool mayChange = security::SecurityData().CanModifySettings && !m_readOnly;
    // The extensions delivered with the program can be neither changed nor
    // deleted.
    const bool editable = mayChange && hasRow && data::readBool(t, data::fields::FileExtensionAllowDelete, false);
    common::SetEditReadOnly(ExtensionEdit, !editable);
    // The second argument is the lock flag, as in ApplySettingsRights, so !editable locks.
    common::SetControlEnabled(IsVideoCheck, !editable);
    common::SetEditReadOnly(ExtensionCommentsMemo, !editable);
    common::SetControlEnabled(ExtensionSaveBtn, !editable);
    common::SetControlEnabled(ExtensionDeleteBtn, !editable);
    showModifiedBy();
}

void TSystemSettingsForm::showModifiedBy()
{
    const data::Table& t = m_dm.FileExtensionsTable;
    // With no current row both labels are cleared.
    if (!t.active() || t.isEmpty()) {
        ModifiedByText->clear();
        ModifiedDateText->clear();
        return;
    }
    const qint64 user = data::readInteger(t, data::fields::FileExtensionModifiedBy);
    // A negative user id shows an empty name and skips the lookup.
    ModifiedByText->setText(user >= 0 ? data::UserNameOf(m_dm.KestrelviewDatabase(), user) : QString());
    ModifiedDateText->setText(
        common::fieldDisplayText(data::FieldType::Timestamp, t.fieldValue(data::fields::FileExtensionModifiedDate)));
}

bool TSystemSettingsForm::postExtension()
{
    // Nothing pending counts as success.
    if (!extensionEditing())
        return true;
    // A delivered extension never changes, whatever reached its row.
    data::Table& t = m_dm.FileExtensionsTable;
    // An edited delivered row is cancelled rather than posted and reported as success, so saving
    // goes on. New rows are always posted.
    if (t.state() == data::DataSet::State::Edit && !data::readBool(t, data::fields::FileExtensionAllowDelete)) {
        t.cancel();
        return true;
    }
    // A failed post returns false and stops SaveSystemSettings before the settings are saved.
    return t.post();
}

void TSystemSettingsForm::ExtensionSaveBtnClick() { postExtension(); }

void TSystemSettingsForm::ExtensionInsertBtnClick()
{
    data::Table& t = m_dm.FileExtensionsTable;
    // A failed append leaves everything as it was.
    if (!t.append())
        return;
    // New extensions are deletable and not video. AllowDelete set to true is what makes
    // ExtensionsChange unlock them.
    t.setFieldValue(data::fields::FileExtensionAllowDelete, true);
    t.setFieldValue(data::fields::IsVideoExtension, false);
    ExtensionsChange();
    ExtensionEdit->setFocus();
}

void TSystemSettingsForm::ExtensionDeleteBtnClick()
{
    data::Table& t = m_dm.FileExtensionsTable;
    // Delete on an unposted new row just drops it, without asking.
    if (t.state() == data::DataSet::State::Insert) {
        t.cancel();
        return;
    }
    // Empty tables and delivered extensions are silently left alone.
    if (t.isEmpty() || !data::readBool(t, data::fields::FileExtensionAllowDelete))
        return;
    if (common::askDestructive(QStringLiteral("Are you sure you want to delete this file extension?")))
        t.deleteRecord();
}

// ---- Saving and closing

bool TSystemSettingsForm::SaveSystemSettings()
{
    // When the editor cannot save, nothing is posted and success is reported.
    if (!m_editor.canSave())
        return true;
    // The extension row is posted before the settings; a failure there saves nothing and reports
    // failure.
    if (!postExtension())
        return false;
    // Cleared on each save, so a refusal or totals from an earlier attempt never carry over.
    m_keyChange = KeyChangeReport();
    // m_editor.save gets the confirmation as a callback, and askDestructive's answer decides
    // whether the key change goes ahead. The change's outcome is written into m_keyChange.
    const bool posted = m_editor.save([] { return common::askDestructive(kKeyWarning); }, &m_keyChange);
    // A refused key change is shown and the key box is put back to the old key.
    if (!m_keyChange.refusal.isEmpty()) {
        common::showError(m_keyChange.refusal);
        EncryptionKeyEdit->setText(m_editor.oldKey());
    }
    // The totals from the key change may leave files behind; LeftFilesNotice turns them into a
    // warning, shown whether or not the post succeeded.
    const QString left = LeftFilesNotice(m_keyChange.totals);
    if (!left.isEmpty())
        common::showWarning(left);
    return posted;
}

bool TSystemSettingsForm::FormClose(int result)
{
    // Returning true lets the window close; false keeps it open after a failed save. When the
    // editor cannot save, pending edits in both tables are cancelled and the window closes.
    if (!m_editor.canSave()) {
        m_dm.SettingsTable.cancel();
        m_dm.FileExtensionsTable.cancel();
        return true;
    }
    // OK saves, and the window closes only if the save succeeds.
    if (result == QDialog::Accepted)
        return SaveSystemSettings();
    // Close with nothing changed and no extension row being edited closes at once.
    if (!m_editor.hasChanges() && !extensionEditing())
        return true;
    // Yes saves and, on success, turns the close into Accepted, so SystemSettingsClick reports it
    // as accepted. A failed save keeps the window open.
    if (common::askQuestion(QStringLiteral("Changes Not Saved, Save Changes?"))) {
        if (!SaveSystemSettings())
            return false;
        setCloseResult(QDialog::Accepted);
        return true;
    }
    // No discards both the extension row and the settings edits.
    m_dm.FileExtensionsTable.cancel();
    m_editor.cancel();
    return true;
}

bool SystemSettingsClick(data::TProgramDataForm& dm, bool databaseReadOnly, QWidget* owner)
{
    TSystemSettingsForm form(dm, databaseReadOnly, owner);
    // showModal's result is kept for the close step below.
    const int result = common::showModal(form);
    // A window that was never closed (a scripted run) still goes through
    // its close step with the result it was given.
    if (!form.closed())
        form.done(result);
    // True only when the window went through its close step and ended Accepted, by OK, the album
    // pick, or a Yes to saving on Close.
    return form.closed() && form.result() == QDialog::Accepted;
}

}  // namespace kv::admin
