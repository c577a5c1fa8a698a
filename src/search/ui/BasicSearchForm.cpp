/*
 * The basic search dialog keeps its state in a BasicSearchChoice, and the widgets only mirror it:
 * each user action updates the choice, then showChoice or showButtons copies it back into the
 * item, value and sort boxes and into the enabled state of the buttons. Whenever the attribute may
 * change (ItemChange, LoadClick), the value lookup is rebound to that attribute's source before
 * the choice is shown, so the stored key is looked up among the right rows. A value counts when
 * the list closes on a row or when the box loses focus, and both paths end in ValueExit. Save,
 * Replace and Load pass the encoded choice to the saved-search helpers.
 */
#include "search/ui/BasicSearchForm.h"

#include "common/ui/DataControls.h"
#include "common/HelpGuide.h"
#include "common/MessageService.h"
#include "common/ui/ShowModal.h"
#include "common/ui/WindowPosition.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "reference/editors/ui/PickProtocol.h"
#include "search/ui/SavedSearchForms.h"
#include "search/SavedSearches.h"
#include "security/SecurityData.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::search {

namespace {

using reference::EditorKind;

// The editor the browse button opens for each attribute, and its question.
struct BrowseDef {
    // Compared with the form's attribute label by exact text; a label that matches no entry makes
    // PickAttributeValue return nothing.
    const char* label;
    EditorKind editor;
    const char* question;
};

// Photographer and Person both open the Person editor; each question text is passed to the editor
// unchanged.
constexpr BrowseDef kBrowse[] = {
    {.label = "Place", .editor = EditorKind::Place, .question = "Do you want to use %s% for the Place?"},
    {.label = "Category", .editor = EditorKind::Category, .question = "Do you want to use %s% for the Category?"},
    {.label = "Photographer", .editor = EditorKind::Person, .question = "Do you want to use %s% for the Photographer?"},
    {.label = "Rating", .editor = EditorKind::Rating, .question = "Do you want to use %s% for the Rating?"},
    {.label = "Media Type", .editor = EditorKind::MediaType, .question = "Do you want to use %s% for the Media Type?"},
    {.label = "Person", .editor = EditorKind::Person, .question = "Do you want to use %s% for the Person?"},
    {.label = "Album", .editor = EditorKind::Album, .question = "Do you want to use %s% for the Album?"},
    {.label = "Sub-Category",
     .editor = EditorKind::SubCategory,
     .question = "Do you want to use %s% for the Sub-category?"},
    {.label = "Storage Location",
     .editor = EditorKind::StorageLocation,
     .question = "Do you want to use %s% for the Storage Location?"},
};

}  // namespace

std::optional<qint64> PickAttributeValue(data::TProgramDataForm& dm, const QString& label,
                                         common::DBLookupComboBox& box, QWidget* owner)
{
    // Labels in the table are unique, so at most one entry matches, and a match returns whatever
    // its editor gave without trying the rest.
    for (const BrowseDef& b : kBrowse)
        if (label == QLatin1String(b.label)) {
            // The editor lists every sub-category or location (RunPickEditor).
            if (const auto picked = reference::PickIntoLookup(dm, b.editor, box, true, QString::fromLatin1(b.question),
                                                              owner))
                return picked->id;
            // The editor was closed without a pick, or the question was answered No: the caller
            // keeps its value.
            return std::nullopt;
        }
    return std::nullopt;
}

// The plain basic search: position key "Basic Search" and the saved searches filtered; a twin
// calls the protected constructor with its own values.
TBasicSearchForm::TBasicSearchForm(data::TProgramDataForm& dm, QWidget* parent)
    : TBasicSearchForm(dm, parent,
                       {.objectName = "BasicSearchForm", .positionKey = "Basic Search", .filterSavedSearches = true})
{
}

// The choice gets the save and edit rights as they stand when the window is made.
TBasicSearchForm::TBasicSearchForm(data::TProgramDataForm& dm, QWidget* parent, const Twin& twin)
    : QDialog(parent)
    , m_dm(dm)
    , m_choice(dm, security::SecurityData().CanSaveSearch, security::SecurityData().CanEditSearch)
{
    setObjectName(QString::fromLatin1(twin.objectName));
    m_item = new QComboBox(this);
    m_item->addItems(searchAttributeLabels());
    m_value = new common::DBLookupComboBox(this);
    // The drop-down list is wider than the box so that long row texts can be read.
    m_value->view()->setMinimumWidth(450);
    m_value->setMinimumWidth(240);
    m_browse = new QPushButton(QStringLiteral("..."), this);
    m_browse->setFixedWidth(32);
    m_sortLabel = new QLabel(QStringLiteral("Sort By:"), this);
    m_sort = new QComboBox(this);
    m_sort->addItems(searchSortLabels());
    m_help = new QPushButton(QStringLiteral("Help"), this);
    m_help->setEnabled(common::HelpAvailable());
    m_replace = new QPushButton(QStringLiteral("Replace"), this);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_load = new QPushButton(QStringLiteral("Load"), this);
    m_action = new QPushButton(this);
    // Enter also reaches ActionClick, which re-checks the choice's action flag.
    m_action->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);

    // Kept so that a twin can add its widgets through grid().
    auto* grid = m_grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Item To Search:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Value To Search For:"), this), 0, 2);
    grid->addWidget(m_item, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("="), this), 1, 1);
    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(m_value, 1);
    valueRow->addWidget(m_browse);
    grid->addLayout(valueRow, 1, 2);
    grid->addWidget(m_sortLabel, 2, 0);
    grid->addWidget(m_sort, 3, 0);
    grid->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_help, m_replace, m_save, m_load})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_action);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);

    // activated fires only on user picks, so the setCurrentIndex calls in showChoice do not come
    // back here.
    connect(m_item, &QComboBox::activated, this, &TBasicSearchForm::ItemChange);
    connect(m_value, &QComboBox::activated, this, &TBasicSearchForm::valueChosen);
    // Leaving the box without picking from the list must still refresh the buttons; eventFilter
    // routes that focus-out to ValueExit.
    m_value->installEventFilter(this);
    // The sort only changes the order text, so the buttons are not recomputed.
    connect(m_sort, &QComboBox::activated, this, [this](int index) { m_choice.setSort(index); });
    connect(m_browse, &QPushButton::clicked, this, &TBasicSearchForm::BrowseClick);
    connect(m_action, &QPushButton::clicked, this, &TBasicSearchForm::ActionClick);
    connect(m_load, &QPushButton::clicked, this, &TBasicSearchForm::LoadClick);
    connect(m_save, &QPushButton::clicked, this, &TBasicSearchForm::SaveClick);
    connect(m_replace, &QPushButton::clicked, this, &TBasicSearchForm::ReplaceClick);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The scope lasts as long as this member, that is, as long as the form.
    if (twin.filterSavedSearches)
        m_filter = std::make_unique<SearchTypeFilterScope>(dm, QStringLiteral("Basic"));
    // The value box offers every row, not only those of the current
    // category or media type.
    m_allSubCategories = std::make_unique<reference::ListAllRowsScope>(dm, EditorKind::SubCategory);
    m_allLocations = std::make_unique<reference::ListAllRowsScope>(dm, EditorKind::StorageLocation);
    // The box is bound before showChoice sets its key; setMode then sets the caption and sort
    // visibility, and the opener may call setMode again.
    rebindValueBox();
    showChoice();
    setMode(BasicSearchMode::Search);
    new common::TSaveFormPosition(this, QString::fromLatin1(twin.positionKey));
}

TBasicSearchForm::~TBasicSearchForm() = default;

// Hiding the sort widgets does not clear the choice's sort index.
void TBasicSearchForm::setMode(BasicSearchMode mode)
{
    m_mode = mode;
    const BasicSearchModeDef& def = basicSearchMode(mode);
    setWindowTitle(QString::fromLatin1(def.caption));
    m_action->setText(QString::fromLatin1(def.action));
    setProperty("helpContext", def.helpContext);
    m_sortLabel->setVisible(def.showsSort);
    m_sort->setVisible(def.showsSort);
}

// Source, key and list field are all cleared before the new ones are set, so no step pairs the new
// source with the old attribute's field names.
void TBasicSearchForm::rebindValueBox()
{
    const SearchAttribute& b = m_choice.binding();
    m_value->setEnabled(false);
    m_value->setListSource(nullptr);
    m_value->setKeyField(QString());
    m_value->setListField(QString());
    m_value->setListSource(b.source);
    m_value->setKeyField(b.keyField);
    m_value->setListField(b.shownFields);
    m_value->setEnabled(true);
}

// The item index comes from the choice; setting it here emits no activated signal.
void TBasicSearchForm::showChoice()
{
    m_item->setCurrentIndex(m_choice.attribute());
    // A key whose row is gone shows no text; the choice keeps it.
    m_value->setKeyValue(m_choice.value() ? QVariant(*m_choice.value()) : QVariant());
    m_sort->setCurrentIndex(m_choice.sort());
    showButtons();
}

void TBasicSearchForm::showButtons()
{
    // Twins hook in through choiceShown after the buttons are set.
    const BasicSearchButtons& b = m_choice.buttons();
    m_action->setEnabled(b.action);
    m_save->setEnabled(b.save);
    m_replace->setEnabled(b.replace);
    choiceShown();
}

// The value box is rebound before showChoice, so the choice's value is looked up in the new
// attribute's rows.
void TBasicSearchForm::ItemChange(int index)
{
    m_choice.chooseAttribute(index);
    rebindValueBox();
    showChoice();
}

void TBasicSearchForm::valueChosen(int index)
{
    // Index -1 means no row; the row's data becomes an integer key, with -1 given as the fallback
    // when it is not one.
    if (index >= 0)
        m_choice.setValue(data::valueInteger(m_value->itemData(index), -1));
    ValueExit();
}

// The buttons are recomputed from the choice, then copied to the widgets.
void TBasicSearchForm::ValueExit()
{
    m_choice.updateButtons();
    showButtons();
}

bool TBasicSearchForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_value && event->type() == QEvent::FocusOut)
        ValueExit();
    // The base filter still sees the event, so the focus change goes on as usual.
    return QDialog::eventFilter(watched, event);
}

// The choice is shown even when nothing was picked, which puts the box back on the choice's value
// after the editor ran; ValueExit then refreshes the buttons.
void TBasicSearchForm::BrowseClick()
{
    if (const auto picked = PickAttributeValue(m_dm, m_choice.attributeLabel(), *m_value, this))
        m_choice.setValue(*picked);
    showChoice();
    ValueExit();
}

// Virtual so that a twin can act differently; the plain form just accepts so the opener can read
// the texts.
void TBasicSearchForm::ActionClick()
{
    // An empty value never reaches the search.
    if (!m_choice.buttons().action)
        return;
    accept();
}

// A loaded search may name a different attribute, so the box is rebound before the choice is
// shown.
void TBasicSearchForm::LoadClick()
{
    if (!LoadChosenSearch(m_dm, m_choice, this))
        return;
    rebindValueBox();
    showChoice();
}

void TBasicSearchForm::SaveClick()
{
    if (!m_choice.buttons().save)
        return;
    // Stored with the type "Basic", so the type filter lists it again in this form.
    SaveNewSearch(m_dm, QStringLiteral("Basic"), encodeSearchData(m_choice.data()), this);
}

void TBasicSearchForm::ReplaceClick()
{
    if (!m_choice.buttons().replace)
        return;
    // Overwrites the saved search this choice was last loaded from, identified by its ID.
    ReplaceLoadedSearch(m_dm, m_choice.loadedSearchId(), encodeSearchData(m_choice.data()), this);
}

}  // namespace kv::search
