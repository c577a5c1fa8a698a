/*
 * Three dialogs and their helpers, all over the shared SearchTable through dm.SearchSource. Save
 * Search edits the description and comments of a row just appended or replaced; Load Search lets
 * the user pick a row and hands back its ID and data; Saved Searches lists rows of every type to
 * find, edit and delete. The bound edits, memos and grids all work on the table's current row, so
 * the row the table stands on when a window closes is what the caller reads. SaveNewSearch and
 * ReplaceLoadedSearch open Save Search only after their table step succeeded, and
 * RunSaveSearchForm cancels any edit still pending afterwards.
 */
#include "search/ui/SavedSearchForms.h"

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
#include "reference/editors/ui/FindForm.h"
#include "search/SavedSearches.h"
#include "security/SecurityData.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::search {

namespace {

// A new edit bound to the named field of the source; the name is Latin-1 text.
common::DBEdit* boundEdit(QWidget* parent, data::DataSource* source, const char* field)
{
    auto* edit = new common::DBEdit(parent);
    edit->setDataSource(source);
    edit->setDataField(QString::fromLatin1(field));
    return edit;
}

common::DBMemo* boundMemo(QWidget* parent, data::DataSource* source, const char* field)
{
    auto* memo = new common::DBMemo(parent);
    memo->setDataSource(source);
    memo->setDataField(QString::fromLatin1(field));
    return memo;
}

// Read-only, one whole row selected at a time; the last column takes the spare width.
common::DBGrid* searchGrid(QWidget* parent, data::DataSource* source, const QList<common::GridColumn>& columns)
{
    auto* grid = new common::DBGrid(parent);
    grid->setColumns(columns);
    grid->setReadOnly(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    grid->setDataSource(source);
    return grid;
}

QPushButton* helpButton(QWidget* parent)
{
    auto* help = new QPushButton(QStringLiteral("Help"), parent);
    help->setEnabled(common::HelpAvailable());
    return help;
}

}  // namespace

// --- Save Search ---

TSaveSearchForm::TSaveSearchForm(data::TProgramDataForm& dm, QWidget* parent)
    : common::TCloseStepDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("SaveSearchForm"));
    setWindowTitle(QStringLiteral("Save Search"));
    setProperty("helpContext", 901);
    // Both widgets edit the current row that AppendSavedSearch or ReplaceSavedSearch left in the
    // table.
    m_description = boundEdit(this, &dm.SearchSource, "SearchDescription");
    m_comments = boundMemo(this, &dm.SearchSource, "SearchComments");
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Description:"), m_description);
    fields->addRow(QStringLiteral("Comments:"), m_comments);
    auto* help = helpButton(this);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {help, m_save, cancel})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    connect(m_save, &QPushButton::clicked, this, &TSaveSearchForm::SaveClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    new common::TSaveFormPosition(this, QStringLiteral("Save Search"));
}

void TSaveSearchForm::SaveClick()
{
    // A refused post (no description) keeps the window open on the row.
    if (PostSavedSearch(m_dm))
        accept();
}

// The close step defers to SaveOrCancelSavedSearch; the argument is not used.
bool TSaveSearchForm::FormClose(int) { return SaveOrCancelSavedSearch(m_dm); }

void SaveNewSearch(data::TProgramDataForm& dm, const QString& searchType, const QString& searchData, QWidget* owner)
{
    // The window opens only when a row was added, so it always has a row to describe.
    if (AppendSavedSearch(dm, searchType, searchData))
        RunSaveSearchForm(dm, owner);
}

void ReplaceLoadedSearch(data::TProgramDataForm& dm, qint64 searchId, const QString& searchData, QWidget* owner)
{
    // As with a new search, Save Search opens only if the row with this ID was replaced.
    if (ReplaceSavedSearch(dm, searchId, searchData))
        RunSaveSearchForm(dm, owner);
}

std::optional<ChosenSearch> RunLoadSearchForm(data::TProgramDataForm& dm, QWidget* owner)
{
    TLoadSearchForm load(dm, owner);
    if (common::showModal(load) != QDialog::Accepted)
        return std::nullopt;
    // LoadClick accepts only on a row with a SearchID, so both fields are read from that current
    // row.
    const data::Table& t = dm.SearchTable;
    return ChosenSearch{.searchId = data::readInteger(t, data::fields::SearchID),
                        .searchData = data::readText(t, data::fields::SearchData)};
}

void RunSaveSearchForm(data::TProgramDataForm& dm, QWidget* owner)
{
    TSaveSearchForm form(dm, owner);
    common::showModal(form);
    // A window not closed by the user (a scripted run) still goes through
    // its close step; a row it could not post is never left half-made in
    // the shared table.
    if (!form.closed())
        form.reject();
    // Whatever the window left unposted is cancelled, so later users of the shared table do not
    // find a pending edit.
    if (SavedSearchPending(dm))
        dm.SearchTable.cancel();
}

// --- Load Search ---

TLoadSearchForm::TLoadSearchForm(data::TProgramDataForm& dm, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("LoadSearchForm"));
    setWindowTitle(QStringLiteral("Load Search"));
    setProperty("helpContext", 900);
    // One column, the description; the comments of the current row show read-only below it.
    m_grid = searchGrid(this, &dm.SearchSource, {{QStringLiteral("SearchDescription"), QStringLiteral("Description")}});
    m_comments = boundMemo(this, &dm.SearchSource, "SearchComments");
    common::SetEditReadOnly(m_comments, true);
    auto* load = new QPushButton(QStringLiteral("Load"), this);
    load->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(load);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 2);
    layout->addWidget(new QLabel(QStringLiteral("Comments"), this));
    layout->addWidget(m_comments, 1);
    layout->addLayout(buttons);
    resize(420, 360);
    connect(load, &QPushButton::clicked, this, &TLoadSearchForm::LoadClick);
    // A double click runs the same check as the Load button.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &TLoadSearchForm::LoadClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    new common::TSaveFormPosition(this, QStringLiteral("Load Search"));
}

void TLoadSearchForm::LoadClick()
{
    const data::Table& t = m_dm.SearchTable;
    // Without an open table, a row, or an ID on the current row, the window stays open with the
    // message.
    if (!t.active() || t.isEmpty() || t.isNull(data::fields::SearchID)) {
        common::showError(QStringLiteral("Error: No Search has been Selected"));
        return;
    }
    accept();
}

// --- Saved Searches ---

TSavedSearchesForm::TSavedSearchesForm(data::TProgramDataForm& dm, QWidget* parent)
    : common::TCloseStepDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("SavedSearchesForm"));
    setWindowTitle(QStringLiteral("Saved Searches"));
    setProperty("helpContext", 2810);
    data::DataSource* source = &dm.SearchSource;
    m_grid = searchGrid(this, source,
                        {{QStringLiteral("SearchID"), QStringLiteral("Search ID")},
                         {QStringLiteral("SearchType"), QStringLiteral("Search Type")},
                         {QStringLiteral("SearchDescription"), QStringLiteral("Description")}});
    // The ID column is kept narrow; the description stretches as the last column.
    m_grid->setColumnWidth(0, 70);

    auto* group = new QGroupBox(QStringLiteral("Search Information"), this);
    auto* id = boundEdit(group, source, "SearchID");
    auto* type = boundEdit(group, source, "SearchType");
    m_description = boundEdit(group, source, "SearchDescription");
    m_comments = boundMemo(group, source, "SearchComments");
    m_modifiedByLabel = new QLabel(QStringLiteral("Modified By:"), group);
    m_modifiedBy = new QLineEdit(group);
    // Not bound to a field; showRow fills it with the name looked up from the row's user ID.
    m_modifiedBy->setEnabled(false);
    m_modifiedDate = boundEdit(group, source, "SearchModifiedDate");
    common::FitWidthToText(m_modifiedDate, common::WidestDateTimeText());
    common::FitWidthToText(m_modifiedBy, common::TypicalUserNameText());
    // The casts give the brace list one element type, QWidget*.
    for (QWidget* w : {static_cast<QWidget*>(id), static_cast<QWidget*>(type), static_cast<QWidget*>(m_modifiedBy),
                       static_cast<QWidget*>(m_modifiedDate)})
        common::SetEditReadOnly(w, true);
    auto* fields = new QFormLayout(group);
    fields->addRow(QStringLiteral("Search ID:"), id);
    fields->addRow(QStringLiteral("Search Type:"), type);
    fields->addRow(QStringLiteral("Description:"), m_description);
    fields->addRow(QStringLiteral("Comments"), m_comments);
    auto* modified = new QHBoxLayout;
    modified->addWidget(m_modifiedBy, 1);
    modified->addWidget(m_modifiedDate);
    fields->addRow(m_modifiedByLabel, modified);

    auto* help = helpButton(this);
    m_find = new QPushButton(QStringLiteral("Find"), this);
    m_delete = new QPushButton(QStringLiteral("Delete"), this);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {help, m_find, m_delete, m_save, close})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_grid, 3);
    layout->addWidget(group, 3);
    layout->addLayout(buttons);
    resize(760, 360);

    connect(m_find, &QPushButton::clicked, this, &TSavedSearchesForm::FindClick);
    connect(m_delete, &QPushButton::clicked, this, &TSavedSearchesForm::DeleteClick);
    connect(m_save, &QPushButton::clicked, this, &TSavedSearchesForm::SaveClick);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Both the row moving and its data changing refresh the Delete button and the user name.
    connect(source, &data::DataSource::recordChanged, this, &TSavedSearchesForm::showRow);
    connect(source, &data::DataSource::dataChanged, this, &TSavedSearchesForm::showRow);

    const security::TSecurityData& r = security::SecurityData();
    // Posts are validated while this window edits; the flag is set on the shared data module.
    dm.ValidateOnPost = true;
    m_save->setEnabled(r.CanEditSearch);
    for (QWidget* w : {static_cast<QWidget*>(m_modifiedByLabel), static_cast<QWidget*>(m_modifiedBy),
                       static_cast<QWidget*>(m_modifiedDate)})
        w->setVisible(r.CanViewModified);
    // Without the right to edit searches nothing here can change a row.
    common::SetEditReadOnly(m_description, !r.CanEditSearch);
    common::SetEditReadOnly(m_comments, !r.CanEditSearch);
    // Every type of search is listed.
    dm.SearchTypeFilter.clear();
    dm.SearchTable.setFiltered(false);
    new common::TSaveFormPosition(this, QStringLiteral("Saved Searches"));
    // Sets the first Delete state and user name before any row change arrives.
    showRow();
}

TSavedSearchesForm::~TSavedSearchesForm() = default;

// The right is read anew on each call rather than kept from construction.
bool TSavedSearchesForm::mayEdit() const { return security::SecurityData().CanEditSearch; }

void TSavedSearchesForm::showRow()
{
    const data::Table& t = m_dm.SearchTable;
    // A row exists only on an open, non-empty table.
    const bool row = t.active() && !t.isEmpty();
    m_delete->setEnabled(security::SecurityData().CanDeleteSearch && row);
    m_modifiedBy->setText(
        row ? data::UserNameOf(m_dm.KestrelviewDatabase(), data::readInteger(t, data::fields::SearchModifiedBy))
            : QString());
}

void TSavedSearchesForm::FindClick()
{
    // A pending edit is saved, or cancelled without the edit right, before the Find window moves
    // the table; if that fails, Find does not open.
    if (!SaveOrCancelSavedSearch(m_dm, mayEdit()))
        return;
    reference::TFindForm find(m_dm, m_dm.SearchTable, this);
    common::showModal(find);
}

void TSavedSearchesForm::DeleteClick()
{
    data::Table& t = m_dm.SearchTable;
    // Checked again here, so a call with the button disabled still does nothing.
    if (!security::SecurityData().CanDeleteSearch || !t.active() || t.isEmpty())
        return;
    if (!common::askDestructive(QStringLiteral("Are you sure you want to delete this Search?")))
        return;
    // A row being edited goes with its changes.
    if (SavedSearchPending(m_dm))
        t.cancel();
    t.deleteRecord();
}

void TSavedSearchesForm::SaveClick()
{
    // Without the edit right, any pending change is cancelled instead of posted.
    if (!mayEdit()) {
        m_dm.SearchTable.cancel();
        return;
    }
    // A refused post leaves the row in edit for the user to correct.
    PostSavedSearch(m_dm);
}

// The same save-or-cancel step as Find, using the rights read at close time.
bool TSavedSearchesForm::FormClose(int) { return SaveOrCancelSavedSearch(m_dm, mayEdit()); }

void SavedSearchesClick(data::TProgramDataForm& dm, QWidget* owner)
{
    // The constructor clears the search type filter, so this window lists every type of search.
    TSavedSearchesForm form(dm, owner);
    common::showModal(form);
}

}  // namespace kv::search
