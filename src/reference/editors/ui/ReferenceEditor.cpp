/*
 * Builds the editor of one reference table from its EditorFamily: a read-only grid, bound detail
 * controls and a column of action buttons, all sharing the data module's source for the family's
 * table. FormActivate sets enabled and read-only states from the user's security rights at
 * construction, on each show and on each activation. Insert, Find, Export and Import first post a
 * pending edit through resolvePendingEdit and stop if that is refused. On close, FormClose settles
 * unsaved changes and records the current row as the pick read by the pick protocol. createEditor
 * builds the built-in editors directly and falls back to makers registered by other libraries.
 */
#include "reference/editors/ui/ReferenceEditor.h"

#include "common/ui/ControlLocking.h"
#include "common/ui/DataControls.h"
#include "common/HelpGuide.h"
#include "common/ui/TextFit.h"
#include "common/MessageService.h"
#include "common/ui/ShowModal.h"
#include "common/ui/WindowPosition.h"
#include "data/CatalogueNames.h"
#include "data/LoginData.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "reference/ui/FileChooser.h"
#include "reference/editors/ui/FindForm.h"
#include "reference/editors/ui/PersonForm.h"
#include "reference/editors/ui/PickProtocol.h"
#include "reference/ExportData.h"
#include "reference/ui/ExportForm.h"
#include "reference/ImportData.h"
#include "reference/ui/ImportForm.h"
#include "reference/ui/MoveReferenceForm.h"
#include "security/SecurityData.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <map>

namespace kv::reference {

namespace {

bool editing(const data::Table& t)
{
    // Both edit and insert count as a pending change; any other state does not.
    return t.state() == data::DataSet::State::Edit || t.state() == data::DataSet::State::Insert;
}

common::DBEdit* boundEdit(QWidget* parent, data::DataSource* source, const QString& field)
{
    // The parent takes ownership through Qt's object tree.
    auto* e = new common::DBEdit(parent);
    e->setDataSource(source);
    e->setDataField(field);
    return e;
}

// The rows others refer to in a way the user decides on when they go.
std::optional<ReassignKind> reassignKind(EditorKind kind)
{
    // Only ratings and person groups route a delete through the reassign window; every other kind
    // deletes directly.
    switch (kind) {
    case EditorKind::Rating: return ReassignKind::Rating;
    case EditorKind::PersonGroup: return ReassignKind::PersonGroup;
    default: return std::nullopt;
    }
}

// The data source the data module keeps for a table.
data::DataSource* sourceOf(data::TProgramDataForm& dm, data::Table& table)
{
    // Nine sources are searched; the first whose dataset is this table wins, and nullptr comes
    // back when none matches.
    for (QObject* child : {static_cast<QObject*>(&dm.PlaceSource), static_cast<QObject*>(&dm.CategorySource),
                           static_cast<QObject*>(&dm.SubCategorySource), static_cast<QObject*>(&dm.RatingSource),
                           static_cast<QObject*>(&dm.PersonGroupSource), static_cast<QObject*>(&dm.AlbumSource),
                           static_cast<QObject*>(&dm.MeditaTypeSource),
                           static_cast<QObject*>(&dm.StorageLocationSource), static_cast<QObject*>(&dm.PersonSource)}) {
        auto* source = static_cast<data::DataSource*>(child);
        if (source->dataSet() == &table)
            return source;
    }
    return nullptr;
}

}  // namespace

TReferenceEditor::TReferenceEditor(const EditorFamily& family, data::TProgramDataForm& dm, QWidget* parent)
    : TReferenceEditor(family, dm, parent, DetailLayout::Standard)
{
}

TReferenceEditor::TReferenceEditor(const EditorFamily& family, data::TProgramDataForm& dm, QWidget* parent,
                                   DetailLayout detailLayout)
    : TPickEditor(parent)
    , m_family(family)
    , m_dm(dm)
{
    // Drops the first character of the family's class name: a name "TPlaceForm" would give
    // "PlaceForm".
    setObjectName(family.className.mid(1));
    setWindowTitle(family.caption);
    // May be nullptr; the grid and bound controls then get no source and recordChanged is not
    // connected.
    data::DataSource* source = sourceOf(dm, table());

    m_grid = new common::DBGrid(this);
    QList<common::GridColumn> columns;
    for (const auto& c : family.gridColumns)
        columns << common::GridColumn{c.field, c.title};
    m_grid->setColumns(columns);
    m_grid->setReadOnly(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->hide();
    m_grid->setDataSource(source);
    // Every column but the last gets a width, since the last stretches; the column index reads
    // family.gridColumns, so the model needs no more columns than the family lists. Example: "ID",
    // "Description", "Comments" gives 50, 120, and the last stretches.
    for (int c = 0; c + 1 < m_grid->model()->columnCount(); ++c)
        m_grid->setColumnWidth(c, family.gridColumns[static_cast<size_t>(c)].title == u"ID" ? 50 : 120);
    common::FitColumns(m_grid);

    auto* group = new QGroupBox(family.groupCaption, this);
    m_detailGroup = group;
    const bool standard = detailLayout == DetailLayout::Standard;
    // An editor with its own layout places these rows itself.
    QFormLayout* fields = m_fields = standard ? new QFormLayout(group) : nullptr;
    // With the Own layout fields is null, so each addRow does nothing and the widgets are only
    // parented to the group for the subclass to place.
    const auto addRow = [fields](const auto& label, auto* field) {
        if (fields)
            fields->addRow(label, field);
    };
    if (fields)
        fields->setLabelAlignment(Qt::AlignRight);
    m_id = boundEdit(group, source, family.idField);
    common::SetEditReadOnly(m_id, true);
    m_id->setEnabled(false);
    addRow(QStringLiteral("ID:"), m_id);
    // Sub-category only: the lookup edits the row's CatagoryID and lists categories from
    // CategorySource; its button runs the category pick.
    if (family.kind == EditorKind::SubCategory) {
        m_category = new common::DBLookupComboBox(group);
        m_category->setListSource(&dm.CategorySource);
        m_category->setKeyField(QStringLiteral("CatagoryID"));
        m_category->setListField(QStringLiteral("CatagoryDescription"));
        m_category->setDataSource(source);
        m_category->setDataField(QStringLiteral("CatagoryID"));
        m_categoryButton = new QPushButton(QStringLiteral("..."), group);
        m_categoryButton->setFixedWidth(32);
        auto* row = new QHBoxLayout;
        row->addWidget(m_category, 1);
        row->addWidget(m_categoryButton);
        addRow(QStringLiteral("Category:"), row);
        connect(m_categoryButton, &QPushButton::clicked, this, &TReferenceEditor::CatagoryBtnClick);
    }
    m_description = boundEdit(group, source, family.descriptionField);
    addRow(QStringLiteral("Description:"), m_description);
    if (family.kind == EditorKind::Album) {
        m_indexTemplate = boundEdit(group, source, QStringLiteral("AlbumIndexTemplate"));
        m_detailTemplate = boundEdit(group, source, QStringLiteral("AlbumDetailTemplate"));
        m_indexBrowse = new QPushButton(QStringLiteral("..."), group);
        m_detailBrowse = new QPushButton(QStringLiteral("..."), group);
        // Both template rows are built by one loop; each tuple holds the edit, its browse button
        // and its label.
        for (auto [edit, button, label] : {std::tuple{m_indexTemplate, m_indexBrowse, "Index Template:"},
                                           std::tuple{m_detailTemplate, m_detailBrowse, "Detail Template:"}}) {
            button->setFixedWidth(32);
            auto* row = new QHBoxLayout;
            row->addWidget(edit, 1);
            row->addWidget(button);
            addRow(QString::fromLatin1(label), row);
        }
        connect(m_indexBrowse, &QPushButton::clicked, this, [this] { BrowseTemplate(true); });
        connect(m_detailBrowse, &QPushButton::clicked, this, [this] { BrowseTemplate(false); });
    }
    m_comments = new common::DBMemo(group);
    m_comments->setDataSource(source);
    m_comments->setDataField(family.commentsField);
    m_comments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    addRow(QStringLiteral("Comments:"), m_comments);
    // Not bound to the table: showModifiedBy fills it with the name of the user whose id the row
    // stores.
    m_modifiedBy = new QLineEdit(group);
    common::SetEditReadOnly(m_modifiedBy, true);
    m_modifiedBy->setEnabled(false);
    common::FitWidthToText(m_modifiedBy, common::TypicalUserNameText());
    m_modifiedDate = boundEdit(group, source, family.modifiedDateField);
    common::SetEditReadOnly(m_modifiedDate, true);
    common::FitWidthToText(m_modifiedDate, common::WidestDateTimeText());
    m_modifiedByLabel = new QLabel(QStringLiteral("Modified By:"), group);
    // With the Own layout this row is not placed; a subclass reaches its parts through
    // modifiedByLabel() and modifiedDateBox().
    if (fields) {
        auto* modified = new QHBoxLayout;
        modified->addWidget(m_modifiedBy, 1);
        modified->addWidget(m_modifiedDate, 0);
        fields->addRow(m_modifiedByLabel, modified);
    }

    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    m_insert = new QPushButton(QStringLiteral("Insert"), this);
    m_delete = new QPushButton(QStringLiteral("Delete"), this);
    m_find = new QPushButton(QStringLiteral("Find"), this);
    m_export = new QPushButton(QStringLiteral("Export"), this);
    m_import = new QPushButton(QStringLiteral("Import"), this);
    m_help = new QPushButton(QStringLiteral("Help"), this);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QVBoxLayout;
    m_buttons = buttons;
    for (QPushButton* b : {m_save, m_insert, m_delete, m_find, m_export, m_import, m_help, m_close})
        buttons->addWidget(b);
    buttons->addStretch();
    // Hidden when the family has no import specs; FormActivate only changes enablement, so it
    // stays hidden.
    m_import->setVisible(!family.importSpecs.isEmpty());

    auto* layout = new QHBoxLayout(this);
    // Grid and detail share the width 2 to 3; the buttons take what they need.
    layout->addWidget(m_grid, 2);
    layout->addWidget(group, 3);
    layout->addLayout(buttons);
    resize(720, 360);

    connect(m_save, &QPushButton::clicked, this, &TReferenceEditor::SaveBtnClick);
    connect(m_insert, &QPushButton::clicked, this, &TReferenceEditor::InsertBtnClick);
    connect(m_delete, &QPushButton::clicked, this, &TReferenceEditor::DeleteBtnClick);
    connect(m_find, &QPushButton::clicked, this, &TReferenceEditor::FindBtnClick);
    connect(m_export, &QPushButton::clicked, this, &TReferenceEditor::ExportBtnClick);
    connect(m_import, &QPushButton::clicked, this, &TReferenceEditor::ImportBtnClick);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    // The modified-by name follows each record change of the source.
    if (source)
        connect(source, &data::DataSource::recordChanged, this, &TReferenceEditor::showModifiedBy);

    // A public member, so it can be replaced; BrowseTemplate treats an empty function as no file
    // chosen.
    chooseTemplateFile = [this](const QString& current) {
        // At the template named, else in the shipped Templates folder.
        FileRequest request;
        request.filter = QStringLiteral("html (*.html *.htm);;All Files (*.*)");
        const QString file = data::TemplateFile(current);
        // The dialog starts at the stored template when it resolves to an existing file, otherwise
        // in the shipped Templates folder.
        if (!file.isEmpty() && QFileInfo(file).isFile())
            request.startFile = file;
        else
            request.startDirectory = data::ShippedTemplatesFolder();
        return ChooseFile(this, request);
    };
    // Parented to the window, so it lives and dies with it, keyed by the family's position key.
    new common::TSaveFormPosition(this, family.positionKey);
    showModifiedBy();
    // Applied at construction too, so the rights hold before the first show.
    FormActivate();
}

TReferenceEditor::~TReferenceEditor() = default;

data::Table& TReferenceEditor::table() const { return m_family.table(m_dm); }

data::DataSource* TReferenceEditor::dataSource() const { return sourceOf(m_dm, table()); }

void TReferenceEditor::showEvent(QShowEvent* event)
{
    TPickEditor::showEvent(event);
    FormActivate();
}

void TReferenceEditor::changeEvent(QEvent* event)
{
    TPickEditor::changeEvent(event);
    // Reapplied each time the window becomes active, so changed rights take effect without
    // reopening.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TReferenceEditor::FormActivate()
{
    const security::TSecurityData& r = security::SecurityData();
    // Pointers to members pick this family's rights; the add right implies change, so a user who
    // may add may also save edits.
    const bool add = r.*m_family.addRight;
    const bool change = add || r.*m_family.editRight;
    m_dm.ValidateOnPost = true;
    setProperty("helpContext", m_family.helpContext);
    m_help->setEnabled(common::HelpAvailable());
    m_save->setEnabled(change);
    m_insert->setEnabled(add);
    m_delete->setEnabled(r.*m_family.deleteRight);
    m_export->setEnabled(r.CanExport);
    m_import->setEnabled(r.CanImport);
    // Label, name and date show together only for users allowed to see who modified a row.
    for (QWidget* w : {static_cast<QWidget*>(m_modifiedByLabel), static_cast<QWidget*>(m_modifiedBy),
                       static_cast<QWidget*>(m_modifiedDate)})
        w->setVisible(r.CanViewModified);
    common::SetEditReadOnly(m_description, !change);
    common::SetEditReadOnly(m_comments, !change);
    // These are null in non-album editors and are skipped.
    for (common::DBEdit* e : {m_indexTemplate, m_detailTemplate})
        if (e)
            common::SetEditReadOnly(e, !change);
    for (QPushButton* b : {m_indexBrowse, m_detailBrowse})
        if (b)
            b->setEnabled(change);
    if (m_category)
        common::SetEditReadOnly(m_category, !change);
}

void TReferenceEditor::showModifiedBy()
{
    // With no active table the user id is -1.
    const qint64 user = table().active() ? data::readInteger(table(), m_family.modifiedByField) : -1;
    m_modifiedBy->setText(data::UserNameOf(m_dm.KestrelviewDatabase(), user));
}

void TReferenceEditor::SaveBtnClick()
{
    // Does nothing when a mask is unfilled or no edit is pending; a refused post is left to the
    // post itself.
    if (common::ConfirmMasksFilled(this) && editing(table()))
        table().post();
}

// A row being edited is posted before anything else happens to the table;
// when its post is refused (a box not filling its mask, or the record check,
// told why) the action stops, so that nothing lands on the row still being
// edited.
bool TReferenceEditor::resolvePendingEdit()
{
    // Masks are checked first; with no pending edit the result is true without posting, otherwise
    // it is the post's result.
    return common::ConfirmMasksFilled(this) && (!editing(table()) || table().post());
}

void TReferenceEditor::InsertBtnClick()
{
    // A refused pending edit or a failed append stops here, so defaults and focus go only to a new
    // row.
    if (!resolvePendingEdit() || !table().append())
        return;
    if (m_family.kind == EditorKind::Album) {
        const data::TSystemInfo& s = data::SystemInfo();
        table().setFieldValue(data::fields::AlbumIndexTemplate, s.DefaultIndexTemplate);
        table().setFieldValue(data::fields::AlbumDetailTemplate, s.DefaultDetailTemplate);
    }
    // Focus goes to the first editable field: the category for sub-categories, else the
    // description.
    if (m_category)
        m_category->setFocus();
    else
        m_description->setFocus();
}

void TReferenceEditor::DeleteBtnClick()
{
    data::Table& t = table();
    // An empty table in browse has no row; an empty table with a row being inserted still goes on.
    if (t.isEmpty() && t.state() == data::DataSet::State::Browse)
        return;
    if (!common::askDestructive(m_family.deleteQuestion))
        return;
    // Read before the row goes, for afterDelete and the reassign window.
    const qint64 id = data::readInteger(t, m_family.idField);
    // A stored rating or person group goes in the Move window's own
    // transaction, together with the references the user moves or clears.
    if (const auto reassign = reassignKind(m_family.kind); reassign && t.state() != data::DataSet::State::Insert) {
        // Only a stored row reaches here; its pending edits are dropped before the Move window
        // takes over. A row still being inserted has no references and is deleted below.
        t.cancel();
        RunReassignForm(*reassign, m_dm, id, this);
        return;
    }
    // The row and what follows its delete stand or fall together.
    m_dm.InOneTransaction([&] {
        t.deleteRecord();
        if (m_family.afterDelete && id != -1)
            m_family.afterDelete(m_dm, id);
    });
}

void TReferenceEditor::FindBtnClick()
{
    if (!resolvePendingEdit())
        return;
    TFindForm find(m_dm, table(), this);
    common::showModal(find);
}

void TReferenceEditor::ExportBtnClick()
{
    if (!resolvePendingEdit())
        return;
    TExportForm form(this);
    for (const QString& spec : m_family.exportSpecs)
        form.AddExportField(spec);
    form.DisableDateRange();
    // The date range is always off for reference tables; the date format only when the family
    // transfers dates.
    if (!m_family.transfersDates)
        form.DisableDateFormat();
    if (common::showModal(form) != QDialog::Accepted)
        return;
    // Only two queries exist here: any name other than "PersonGroupQuery" uses PersonQuery. The
    // SQL is "Select " plus the chosen list, then the family's from lines.
    data::Query& query = m_family.exportQuery == u"PersonGroupQuery" ? m_dm.PersonGroupQuery : m_dm.PersonQuery;
    query.close();
    query.clearSql();
    query.addLine(QStringLiteral("Select ") + form.SelectList());
    for (const QString& line : m_family.exportFromLines)
        query.addLine(line);
    query.prepare();
    query.open();
    // With no rows, an error is shown and nothing is written.
    if (query.isEmpty()) {
        common::showError(QStringLiteral("Error: No Records Found To Export!"));
        query.close();
        return;
    }
    ExportDataSetToFile(query, form.ExportFormat(), form.DateFormat(), form.IncludeHeader(), form.ChosenSpecs(),
                        form.FileName());
    query.close();
}

void TReferenceEditor::ImportBtnClick()
{
    if (!resolvePendingEdit())
        return;
    data::Table& t = table();
    data::DataSource* source = sourceOf(m_dm, t);
    // The grid and the bound controls rest while the rows change.
    m_grid->setEnabled(false);
    if (source)
        source->setEnabled(false);
    {
        // Scoped so the form is destroyed before the controls are re-enabled.
        TImportForm form(this);
        for (const QString& spec : m_family.importSpecs)
            form.AddImportField(spec);
        if (!m_family.transfersDates)
            form.DisableDateFormat();
        form.HideDescription();
        if (common::showModal(form) == QDialog::Accepted)
            ImportFileIntoTable(m_dm, form.FileName(), form.DateFormat(), form.ImportFormat(), t, form.ChosenFields(),
                                form.LinesToSkip(), m_family.importKeyField, m_family.importTableFile,
                                &form.FixedColumns());
    }
    m_grid->setEnabled(true);
    if (source)
        source->setEnabled(true);
    // Refreshed so the grid shows the imported rows.
    if (t.active())
        t.refresh();
}

void TReferenceEditor::CatagoryBtnClick()
{
    const security::TSecurityData& r = security::SecurityData();
    // Writes the picked category into this sub-category row's CatagoryID, asked only of users who
    // may add or edit sub-categories; "%s%" in the question becomes the category's description.
    PickIntoField(m_dm, EditorKind::Category, table(), QStringLiteral("CatagoryID"), r.CanAddSubCat || r.CanEditSubCat,
                  QStringLiteral("Do you want to use %s% for the Category?"), this);
}

void TReferenceEditor::BrowseTemplate(bool index)
{
    // Without an album there is nothing to put a template on.
    if (!editing(table()) && table().isEmpty())
        return;
    const QString field = index ? QStringLiteral("AlbumIndexTemplate") : QStringLiteral("AlbumDetailTemplate");
    // The stored name is passed so the dialog can start at it; an empty function or a cancelled
    // dialog gives an empty name and nothing changes.
    const QString chosen = chooseTemplateFile ? chooseTemplateFile(data::readText(table(), field)) : QString();
    if (chosen.isEmpty())
        return;
    // A shipped template is stored by its name in the Templates folder, so
    // that every workstation finds its own copy.
    if (table().edit())
        table().setFieldValue(field, data::StoredTemplateName(QFileInfo(chosen).absoluteFilePath()));
}

void TReferenceEditor::setPickResult()
{
    data::Table& t = table();
    // Same test as Delete: example, an empty table in browse gives PickedID -1 and an empty
    // description.
    const bool hasRow = !(t.isEmpty() && t.state() == data::DataSet::State::Browse);
    PickedID = hasRow ? static_cast<qint32>(data::readInteger(t, m_family.idField)) : -1;
    PickedDescription = hasRow ? data::readText(t, m_family.descriptionField) : QString();
    // Reset on each close so a category or media type from an earlier pick does not linger.
    PickedCategoryID = -1;
    if (hasRow && m_family.kind == EditorKind::SubCategory)
        PickedCategoryID = static_cast<qint32>(data::readInteger(t, data::fields::CatagoryID));
    PickedMediaTypeID = -1;
    if (hasRow && m_family.kind == EditorKind::StorageLocation)
        PickedMediaTypeID = static_cast<qint32>(data::readInteger(t, data::fields::MediaType));
}

bool TReferenceEditor::FormClose(int)
{
    // A refused post keeps the window open: the user corrects or cancels the
    // row; so does a value typed that does not fill its box's mask.
    if (!common::ConfirmMasksFilled(this) || !common::SaveOrCancelChanges({&table()}))
        return false;
    // The pick is taken only after changes were saved or cancelled, so it names the row as stored.
    setPickResult();
    return true;
}

TPlaceForm::TPlaceForm(data::TProgramDataForm& dm, QWidget* parent)
    : TReferenceEditor(editorFamily(EditorKind::Place), dm, parent)
{
}
TCategoryForm::TCategoryForm(data::TProgramDataForm& dm, QWidget* parent)
    : TReferenceEditor(editorFamily(EditorKind::Category), dm, parent)
{
}
TSubCategoryForm::TSubCategoryForm(data::TProgramDataForm& dm, QWidget* parent)
    : TReferenceEditor(editorFamily(EditorKind::SubCategory), dm, parent)
{
}
TRatingForm::TRatingForm(data::TProgramDataForm& dm, QWidget* parent)
    : TReferenceEditor(editorFamily(EditorKind::Rating), dm, parent)
{
}
TPersonGroupForm::TPersonGroupForm(data::TProgramDataForm& dm, QWidget* parent)
    : TReferenceEditor(editorFamily(EditorKind::PersonGroup), dm, parent)
{
}
TAlbumForm::TAlbumForm(data::TProgramDataForm& dm, QWidget* parent)
    : TReferenceEditor(editorFamily(EditorKind::Album), dm, parent)
{
}

namespace {

// A function-local static map is built on first use, so registrations from other libraries work
// whatever their initialisation order.
std::map<EditorKind, EditorMaker>& registeredEditors()
{
    static std::map<EditorKind, EditorMaker> makers;
    return makers;
}

}  // namespace

// Registering a kind again replaces its earlier maker.
void registerEditor(EditorKind kind, EditorMaker maker) { registeredEditors()[kind] = std::move(maker); }

std::unique_ptr<TReferenceEditor> createEditor(EditorKind kind, data::TProgramDataForm& dm, QWidget* parent)
{
    // Built-in kinds never consult the registry, so a maker registered for one of them is never
    // used.
    switch (kind) {
    case EditorKind::Place: return std::make_unique<TPlaceForm>(dm, parent);
    case EditorKind::Category: return std::make_unique<TCategoryForm>(dm, parent);
    case EditorKind::SubCategory: return std::make_unique<TSubCategoryForm>(dm, parent);
    case EditorKind::Rating: return std::make_unique<TRatingForm>(dm, parent);
    case EditorKind::PersonGroup: return std::make_unique<TPersonGroupForm>(dm, parent);
    case EditorKind::Album: return std::make_unique<TAlbumForm>(dm, parent);
    case EditorKind::Person: return std::make_unique<TPersonForm>(dm, parent);
    default: break;
    }
    const auto maker = registeredEditors().find(kind);
    // An unregistered kind gives nullptr, which RunPickEditor turns into an empty pick.
    return maker != registeredEditors().end() ? maker->second(dm, parent) : nullptr;
}

}  // namespace kv::reference
