/*
 * The advanced search dialog: a grid of condition rows, sort keys and an album picker, all
 * mirroring the state held in m_choice. Each edit handler writes into m_choice first and then
 * redraws from it through showRow, showRows or showSort, so the widgets never hold state of their
 * own. Lookup and date values are picked in the Load Values window, opened by the "..." button or
 * by a click in the value box. The action button, Save and Replace validate first and paint
 * failing boxes red. The scopes made in the constructor filter saved searches to "Advanced" and
 * widen the sub-category and storage-location lists for as long as the dialog lives.
 */
#include "search/ui/AdvancedSearchForm.h"

#include "common/ui/ControlLocking.h"
#include "common/ui/DataControls.h"
#include "common/HelpGuide.h"
#include "common/MessageService.h"
#include "common/ui/ShowModal.h"
#include "common/ui/WindowPosition.h"
#include "data/DataSet.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "reference/editors/ui/PickProtocol.h"
#include "search/ui/LoadValuesForm.h"
#include "search/ui/SavedSearchForms.h"
#include "search/SavedSearches.h"
#include "search/SearchAttributeMap.h"
#include "security/SecurityData.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::search {

namespace {

using reference::EditorKind;

// Grid columns of a row, under the titles "Group", "Logical", "Field",
// "Condition", "Value", "Group".
enum Column { GroupOpenColumn, JoinerColumn, FieldColumn, ConditionColumn, ValueColumn, GroupCloseColumn };

// The colour validate uses for boxes that failed.
const QColor kFailing = QColor(255, 0, 0);

// Both Base (edit fields) and Button (combo boxes) are set, so the colour shows on either kind of
// box.
void paintBox(QWidget* box, const QColor& colour)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Button, colour);
    box->setPalette(palette);
}

void showText(QLineEdit* box, const QString& text)
{
    // showRow runs after every keystroke, and setText would move the cursor to the end; skipping
    // an unchanged text keeps the cursor where the user is typing.
    if (box->text() != text)
        box->setText(text);
}

// A row's control: enabled and in the window colour, or disabled and grey.
void enableBox(QWidget* box, bool enabled)
{
    common::SetControlEnabled(box, !enabled);
    box->setEnabled(enabled);
}

}  // namespace

TAdvancedSearchForm::TAdvancedSearchForm(data::TProgramDataForm& dm, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_choice(security::SecurityData().CanSaveSearch, security::SecurityData().CanEditSearch)
{
    setObjectName(QStringLiteral("AdvancedSearchForm"));
    auto* rows = new QGridLayout;
    const char* titles[] = {"Group", "Logical", "Field", "Condition", "Value", "Group"};
    // The six titles follow the Column order used for every row below.
    for (int c = 0; c < 6; ++c)
        rows->addWidget(new QLabel(QString::fromLatin1(titles[c]), this), 0, c);
    for (int k = 0; k < kConditionRows; ++k) {
        buildRow(k);
        const RowControls& r = m_rows[size_t(k)];
        rows->addWidget(r.groupOpen, k + 1, GroupOpenColumn);
        // Row 0 has no joiner, so its Logical cell stays empty.
        if (r.joiner)
            rows->addWidget(r.joiner, k + 1, JoinerColumn);
        rows->addWidget(r.field, k + 1, FieldColumn);
        rows->addWidget(r.condition, k + 1, ConditionColumn);
        auto* value = new QHBoxLayout;
        value->addWidget(r.value, 1);
        value->addWidget(r.valueList);
        rows->addLayout(value, k + 1, ValueColumn);
        rows->addWidget(r.groupClose, k + 1, GroupCloseColumn);
    }
    rows->setColumnStretch(ValueColumn, 1);

    m_sortLabel = new QLabel(QStringLiteral("Sort By:"), this);
    auto* sort = new QGridLayout;
    sort->addWidget(m_sortLabel, 0, 0);
    for (int i = 0; i < kSortKeys; ++i) {
        QComboBox* fieldBox = new QComboBox(this);
        fieldBox->addItems(searchFieldLabels());
        fieldBox->setMaxVisibleItems(20);
        QComboBox* directionBox = new QComboBox(this);
        directionBox->addItems(directionLabels());
        sort->addWidget(fieldBox, 1, 2 * i);
        sort->addWidget(directionBox, 1, 2 * i + 1);
        m_sortFields[size_t(i)] = fieldBox;
        m_sortDirections[size_t(i)] = directionBox;
        // The connections use activated, which fires only on a user's choice, so setCurrentIndex
        // in showSort does not call back into these handlers.
        connect(fieldBox, &QComboBox::activated, this, [this, i](int index) { SortChange(i, index); });
        connect(directionBox, &QComboBox::activated, this, [this, i](int index) { DirectionChange(i, index); });
    }
    m_albumLabel = new QLabel(QStringLiteral("Select Album To Use For Report:"), this);
    m_album = new common::DBLookupComboBox(this);
    m_album->setListSource(&dm.AlbumSource);
    m_album->setKeyField(QStringLiteral("AlbumID"));
    m_album->setListField(QStringLiteral("AlbumDescription"));
    m_album->setMinimumWidth(240);
    auto* album = new QHBoxLayout;
    album->addWidget(m_albumLabel);
    album->addWidget(m_album, 1);

    m_help = new QPushButton(QStringLiteral("Help"), this);
    m_replace = new QPushButton(QStringLiteral("Replace"), this);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_load = new QPushButton(QStringLiteral("Load"), this);
    m_action = new QPushButton(this);
    m_action->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_help, m_replace, m_save, m_load})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_action);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rows);
    layout->addSpacing(8);
    layout->addLayout(sort);
    layout->addLayout(album);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(m_action, &QPushButton::clicked, this, &TAdvancedSearchForm::ActionClick);
    connect(m_load, &QPushButton::clicked, this, &TAdvancedSearchForm::LoadClick);
    connect(m_save, &QPushButton::clicked, this, &TAdvancedSearchForm::SaveClick);
    connect(m_replace, &QPushButton::clicked, this, &TAdvancedSearchForm::ReplaceClick);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // These scopes are members, so their destructors undo the filter and list changes when the
    // dialog is destroyed.
    m_filter = std::make_unique<SearchTypeFilterScope>(dm, QStringLiteral("Advanced"));
    // The value lists offer every sub-category and storage location.
    m_allSubCategories = std::make_unique<reference::ListAllRowsScope>(dm, EditorKind::SubCategory);
    m_allLocations = std::make_unique<reference::ListAllRowsScope>(dm, EditorKind::StorageLocation);
    showRows();
    showSort();
    showButtons();
    // setMode runs after the first redraw; it only sets the caption and action text and shows or
    // hides the sort and album controls.
    setMode(AdvancedSearchMode::Search);
    new common::TSaveFormPosition(this, QStringLiteral("Advanced Search"));
}

TAdvancedSearchForm::~TAdvancedSearchForm() = default;

void TAdvancedSearchForm::buildRow(int k)
{
    RowControls& r = m_rows[size_t(k)];
    if (k > 0) {
        r.joiner = new QComboBox(this);
        r.joiner->addItems(joinerLabels());
        connect(r.joiner, &QComboBox::activated, this, [this, k](int index) { JoinerChange(k, index); });
    }
    r.groupOpen = new QLineEdit(this);
    r.groupClose = new QLineEdit(this);
    for (QLineEdit* group : {r.groupOpen, r.groupClose})
        group->setFixedWidth(48);
    r.field = new QComboBox(this);
    r.field->addItems(searchFieldLabels());
    r.field->setMaxVisibleItems(20);
    r.condition = new QComboBox(this);
    r.condition->setMinimumWidth(170);
    r.value = new QLineEdit(this);
    r.value->setMinimumWidth(200);
    // The filter lets a mouse press in a read-only value box open Load Values, as the "..." button
    // does.
    r.value->installEventFilter(this);
    r.valueList = new QPushButton(QStringLiteral("..."), this);
    r.valueList->setFixedWidth(32);
    connect(r.groupOpen, &QLineEdit::textEdited, this, [this, k](const QString& t) { GroupOpenChange(k, t); });
    connect(r.groupClose, &QLineEdit::textEdited, this, [this, k](const QString& t) { GroupCloseChange(k, t); });
    connect(r.field, &QComboBox::activated, this, [this, k](int index) { FieldChange(k, index); });
    connect(r.condition, &QComboBox::activated, this, [this, k](int index) { ConditionChange(k, index); });
    // textEdited fires only for typing, not for showText's setText, so the showRow call in
    // ValueChange does not recurse.
    connect(r.value, &QLineEdit::textEdited, this, [this, k](const QString& t) { ValueChange(k, t); });
    connect(r.valueList, &QPushButton::clicked, this, [this, k] { ValueListClick(k); });
    m_listedType[size_t(k)] = FieldType::Memo;  // anything but None: the first showRow fills the list
}

void TAdvancedSearchForm::setMode(AdvancedSearchMode mode)
{
    m_mode = mode;
    const AdvancedSearchModeDef& def = advancedSearchMode(mode);
    setWindowTitle(QString::fromLatin1(def.caption));
    m_action->setText(QString::fromLatin1(def.action));
    setProperty("helpContext", def.helpContext);
    m_help->setEnabled(common::HelpAvailable());
    m_sortLabel->setVisible(def.showsSort);
    for (int i = 0; i < kSortKeys; ++i) {
        m_sortFields[size_t(i)]->setVisible(def.showsSort);
        m_sortDirections[size_t(i)]->setVisible(def.showsSort);
    }
    m_albumLabel->setVisible(def.showsAlbum);
    m_album->setVisible(def.showsAlbum);
}

void TAdvancedSearchForm::showRows()
{
    for (int k = 0; k < kConditionRows; ++k)
        showRow(k);
}

void TAdvancedSearchForm::showRow(int k)
{
    const RowControls& r = m_rows[size_t(k)];
    const ConditionRow& row = m_choice.row(k);
    const bool active = m_choice.rowActive(k);
    const FieldType type = m_choice.fieldType(k);
    if (r.joiner) {
        enableBox(r.joiner, m_choice.joinerEnabled(k));
        r.joiner->setCurrentIndex(row.joiner);
    }
    for (QLineEdit* group : {r.groupOpen, r.groupClose})
        enableBox(group, active);
    showText(r.groupOpen, row.groupOpen);
    showText(r.groupClose, row.groupClose);
    enableBox(r.field, active);
    r.field->setCurrentIndex(row.field);
    // The condition labels depend only on the field type, so the list is refilled only when the
    // type differs from the one last listed.
    if (m_listedType[size_t(k)] != type) {
        r.condition->clear();
        r.condition->addItems(conditionLabels(type));
        m_listedType[size_t(k)] = type;
    }
    enableBox(r.condition, active);
    // The index is set after any refill, because clear() leaves no current item.
    r.condition->setCurrentIndex(row.condition);
    // None: disabled and grey; Lookup and Date: chosen in Load Values, read
    // only; Text and Memo: typed.
    const bool typed = type == FieldType::Text || type == FieldType::Memo;
    const bool chosen = type == FieldType::Lookup || type == FieldType::Date;
    r.value->setEnabled(active && type != FieldType::None);
    // The box can be typed in only for an active Text or Memo row; Lookup and Date values come
    // from Load Values.
    common::SetEditReadOnly(r.value, !(active && typed));
    r.value->setCursor(chosen ? Qt::ArrowCursor : Qt::IBeamCursor);
    // A lookup value shows the descriptions of its rows; the IDs stay
    // behind them (and in the tip).
    if (type == FieldType::Lookup) {
        // The field label is the one at the row's field index; for a label SearchAttributeMap does
        // not know, the raw IDs show unchanged.
        showText(r.value, ValueDescriptions(m_dm, searchFieldLabels().value(row.field), row.value));
        r.value->setToolTip(row.value);
    } else {
        showText(r.value, row.value);
        r.value->setToolTip(QString());
    }
    r.valueList->setEnabled(active && chosen);
}

void TAdvancedSearchForm::showSort()
{
    for (int i = 0; i < kSortKeys; ++i) {
        const bool enabled = m_choice.sortEnabled(i);
        enableBox(m_sortFields[size_t(i)], enabled);
        enableBox(m_sortDirections[size_t(i)], enabled);
        m_sortFields[size_t(i)]->setCurrentIndex(m_choice.sortField(i));
        m_sortDirections[size_t(i)]->setCurrentIndex(m_choice.sortDirection(i));
    }
}

void TAdvancedSearchForm::showButtons()
{
    m_save->setEnabled(m_choice.buttons().save);
    m_replace->setEnabled(m_choice.buttons().replace);
}

void TAdvancedSearchForm::JoinerChange(int k, int index)
{
    m_choice.setJoiner(k, index);
    // Unlike the other row handlers, this redraws every row, so any row whose state m_choice
    // derives from this joiner is updated too.
    showRows();
}

void TAdvancedSearchForm::FieldChange(int k, int index)
{
    m_choice.setField(k, index);
    showRow(k);
}

void TAdvancedSearchForm::ConditionChange(int k, int index)
{
    m_choice.setCondition(k, index);
    showRow(k);
}

void TAdvancedSearchForm::GroupOpenChange(int k, const QString& text)
{
    m_choice.setGroupOpen(k, text);
    showRow(k);
}

void TAdvancedSearchForm::GroupCloseChange(int k, const QString& text)
{
    m_choice.setGroupClose(k, text);
    showRow(k);
}

void TAdvancedSearchForm::ValueChange(int k, const QString& text)
{
    m_choice.setValue(k, text);
    showRow(k);
}

void TAdvancedSearchForm::ValueListClick(int k)
{
    // Both the button and eventFilter call this, and the guard keeps the window closed for rows
    // where the list is off.
    if (!m_rows[size_t(k)].valueList->isEnabled())
        return;
    TLoadValuesForm values(m_dm, this);
    if (m_choice.fieldType(k) == FieldType::Date)
        values.DateMode = true;
    else
        values.BindValueLookup(searchFieldLabels().value(m_choice.row(k).field));
    // AllowMany follows whether the row's condition takes a list of values.
    values.AllowMany = m_choice.inList(k);
    values.LoadValueList(m_choice.row(k).value);
    // showModal returns when the window closes; the list, turned back into ID or date text, then
    // replaces the row's value.
    common::showModal(values);
    m_choice.setValue(k, values.ValueListResult());
    showRow(k);
}

bool TAdvancedSearchForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only presses are handled. Returning true consumes the press, so the box does not handle it
    // itself.
    if (event->type() == QEvent::MouseButtonPress)
        for (int k = 0; k < kConditionRows; ++k)
            if (watched == m_rows[size_t(k)].value && m_rows[size_t(k)].valueList->isEnabled()) {
                ValueListClick(k);
                return true;
            }
    return QDialog::eventFilter(watched, event);
}

void TAdvancedSearchForm::SortChange(int i, int index)
{
    m_choice.setSortField(i, index);
    // Every sort key is redrawn from m_choice, not only key i.
    showSort();
}

void TAdvancedSearchForm::DirectionChange(int i, int index)
{
    m_choice.setSortDirection(i, index);
    showSort();
}

void TAdvancedSearchForm::markFailing(const AdvancedSearchValidation& validation)
{
    // Each failing entry names a row index and one of its boxes, and only that box is painted.
    for (const auto& [k, box] : validation.failing) {
        const RowControls& r = m_rows[size_t(k)];
        QWidget* widget = nullptr;
        switch (box) {
        case RowBox::GroupOpen: widget = r.groupOpen; break;
        case RowBox::Field: widget = r.field; break;
        case RowBox::Condition: widget = r.condition; break;
        case RowBox::Value: widget = r.value; break;
        case RowBox::GroupClose: widget = r.groupClose; break;
        }
        paintBox(widget, kFailing);
    }
}

// withAlbum is true only in modes that show the album; Save and Replace pass false, so no album is
// needed to store a search.
bool TAdvancedSearchForm::validate(bool withAlbum)
{
    QStringList albumMessages;
    if (withAlbum) {
        const QVariant key = m_album->keyValue();
        const auto templates = ReportAlbumTemplates(
            m_dm, key.isValid() ? std::optional<qint64>(data::valueInteger(key, -1)) : std::nullopt);
        if (const QStringList* messages = std::get_if<QStringList>(&templates))
            albumMessages = *messages;
        else
            m_templates = std::get<ReportTemplates>(templates);
    }
    // The album messages go into Validate, so they reach the user in the same message as the row
    // errors.
    const AdvancedSearchValidation validation = m_choice.Validate(albumMessages);
    showRows();  // passing boxes in their normal colour
    // showRows runs first and restores colours from the previous validation; only this
    // validation's failures are then painted red.
    markFailing(validation);
    // The album box returns to its normal colour and is painted red again only if the album check
    // failed.
    common::SetControlEnabled(m_album, false);
    if (!albumMessages.isEmpty())
        paintBox(m_album, kFailing);
    if (validation.ok())
        return true;
    common::showError(validation.text());
    return false;
}

void TAdvancedSearchForm::ActionClick()
{
    if (validate(advancedSearchMode(m_mode).showsAlbum))
        accept();
}

void TAdvancedSearchForm::LoadClick()
{
    if (!LoadChosenSearch(m_dm, m_choice, this))
        return;
    // A loaded search changes the rows and can enable Replace, so the rows and the buttons are
    // both redrawn.
    showRows();
    showButtons();
}

void TAdvancedSearchForm::SaveClick()
{
    if (!m_choice.buttons().save || !validate(false))
        return;
    // Only the condition rows are encoded; the sort keys and album are not part of the saved data.
    SaveNewSearch(m_dm, QStringLiteral("Advanced"), encodeAdvancedSearchData(m_choice.rows()), this);
}

void TAdvancedSearchForm::ReplaceClick()
{
    if (!m_choice.buttons().replace || !validate(false))
        return;
    // The ID is that of the loaded search. ReplaceSavedSearch reports an error and changes nothing
    // if that search is gone.
    ReplaceLoadedSearch(m_dm, m_choice.loadedSearchId(), encodeAdvancedSearchData(m_choice.rows()), this);
}

}  // namespace kv::search
