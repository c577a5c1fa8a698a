/*
 * A dialog that edits one list of values held in a ValueListEntries: either dates, typed or picked
 * from a calendar, or rows picked in a lookup box and stored with their shown text. The public
 * DateMode and AllowMany flags are copied into the entries by takeModes right before each load or
 * add, so the opener may set them at any time before those calls. After every change, showEntries
 * refills the list widget from the entries and lets the entries decide whether Add and Delete are
 * enabled. FormActivate runs on each show and picks the date editor or the lookup box to match
 * DateMode. Close accepts, and the opener reads the result from the entries.
 */
#include "search/ui/LoadValuesForm.h"

#include "common/ui/CalendarForm.h"
#include "common/ui/DataControls.h"
#include "common/DateText.h"
#include "common/HelpGuide.h"
#include "common/MessageService.h"
#include "common/ui/WindowPosition.h"
#include "data/FieldValue.h"
#include "search/SearchAttributeMap.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace kv::search {

TLoadValuesForm::TLoadValuesForm(data::TProgramDataForm& dm, QWidget* owner)
    : QDialog(owner)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("LoadValuesForm"));
    setWindowTitle(QStringLiteral("Load Values"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setProperty("helpContext", 903);
    ValuesList = new QListWidget(this);
    DateEdit = new QLineEdit(this);
    DateBtn = new QPushButton(QStringLiteral("..."), this);
    DateBtn->setFixedWidth(32);
    DBlookupComboBox1 = new common::DBLookupComboBox(this);
    DBlookupComboBox1->setMinimumWidth(220);
    AddBtn = new QPushButton(QStringLiteral("Add"), this);
    // Enter adds the current value.
    AddBtn->setDefault(true);
    DeleteBtn = new QPushButton(QStringLiteral("Delete"), this);
    // Stays off until showEntries asks the entries.
    DeleteBtn->setEnabled(false);
    HelpBtn = new QPushButton(QStringLiteral("Help"), this);
    HelpBtn->setEnabled(common::HelpAvailable());
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);

    auto* grid = new QGridLayout(this);
    // The list fills rows 0 to 3 of the first column; row 3 takes the spare height (setRowStretch
    // below), which keeps Add and Delete at the top.
    grid->addWidget(ValuesList, 0, 0, 4, 1);
    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(DateEdit, 1);
    valueRow->addWidget(DateBtn);
    // The date widgets and the lookup box share one row; FormActivate shows either the date
    // widgets or the box.
    valueRow->addWidget(DBlookupComboBox1, 1);
    grid->addLayout(valueRow, 0, 1);
    grid->addWidget(AddBtn, 1, 1, Qt::AlignLeft);
    grid->addWidget(DeleteBtn, 2, 1, Qt::AlignLeft);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(HelpBtn);
    bottom->addStretch();
    bottom->addWidget(CloseBtn);
    grid->addLayout(bottom, 4, 0, 1, 2);
    grid->setRowStretch(3, 1);

    connect(DateBtn, &QPushButton::clicked, this, &TLoadValuesForm::DateBtnClick);
    connect(AddBtn, &QPushButton::clicked, this, &TLoadValuesForm::AddBtnClick);
    connect(DeleteBtn, &QPushButton::clicked, this, &TLoadValuesForm::DeleteBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    new common::TSaveFormPosition(this, QStringLiteral("Load Values"));
}

void TLoadValuesForm::BindValueLookup(const QString& attribute)
{
    const auto binding = SearchAttributeMap(m_dm, attribute);
    // An attribute unknown to SearchAttributeMap leaves the box bound as before.
    if (!binding)
        return;
    // Field names and source are cleared before the new ones are set, so no step mixes two
    // attributes.
    DBlookupComboBox1->setEnabled(false);
    DBlookupComboBox1->setListField(QString());
    DBlookupComboBox1->setKeyField(QString());
    DBlookupComboBox1->setListSource(nullptr);
    DBlookupComboBox1->setListSource(binding->source);
    DBlookupComboBox1->setKeyField(binding->keyField);
    DBlookupComboBox1->setListField(binding->shownFields);
    DBlookupComboBox1->setEnabled(true);
}

void TLoadValuesForm::AddLookupEntry(const QString& idText)
{
    bool ok = false;
    const qint64 id = idText.toLongLong(&ok);
    // Text that is not a whole number adds nothing.
    if (!ok)
        return;
    takeModes();
    // The box is moved to the ID only to read the text it shows for that row.
    DBlookupComboBox1->setKeyValue(id);
    m_entries.addLookup(id, DBlookupComboBox1->currentText());
    showEntries(-1);
}

void TLoadValuesForm::takeModes()
{
    m_entries.DateMode = DateMode;
    m_entries.AllowMany = AllowMany;
}

void TLoadValuesForm::LoadValueList(const QString& valueText)
{
    takeModes();
    // Each ID is resolved by moving the lookup box to it and reading its text, so the box ends on
    // the last ID resolved.
    const auto error = m_entries.load(valueText, [this](qint64 id) {
        DBlookupComboBox1->setKeyValue(id);
        return DBlookupComboBox1->currentText();
    });
    if (error)
        common::showError(*error);
    // The first entry is selected when there is one; -1 leaves the list unselected.
    showEntries(m_entries.entries().isEmpty() ? -1 : 0);
}

void TLoadValuesForm::showEntries(int selected)
{
    ValuesList->clear();
    ValuesList->addItems(m_entries.entries());
    // Row -1 makes no row current, and clearing the selection means Delete needs a fresh pick.
    ValuesList->setCurrentRow(selected);
    if (selected < 0)
        ValuesList->clearSelection();
    AddBtn->setEnabled(m_entries.addEnabled());
    DeleteBtn->setEnabled(m_entries.deleteEnabled());
}

void TLoadValuesForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs on every show, so modes set after construction still choose the widgets.
    FormActivate();
}

void TLoadValuesForm::FormActivate()
{
    DateEdit->setVisible(DateMode);
    DateBtn->setVisible(DateMode);
    DBlookupComboBox1->setVisible(!DateMode);
    // The date box starts at the first entry, or at today's date as short text when the list is
    // empty.
    if (DateMode)
        DateEdit->setText(m_entries.entries().isEmpty() ? common::ShortDateText(QDate::currentDate())
                                                        : m_entries.entries().first());
}

void TLoadValuesForm::DateBtnClick()
{
    // An unreadable text passes an invalid date to the calendar; a cancelled calendar leaves the
    // text alone.
    if (const auto day = common::PickCalendarDate(this, common::ShortDateTextOr(DateEdit->text(), QDate())))
        DateEdit->setText(common::ShortDateText(*day));
}

void TLoadValuesForm::AddBtnClick()
{
    takeModes();
    if (DateMode) {
        // A date the entries refuse leaves the list as it was.
        if (!m_entries.addDate(DateEdit->text()))
            return;
    } else {
        const QVariant key = DBlookupComboBox1->keyValue();
        // No row chosen: nothing to add.
        if (!key.isValid() || !m_entries.addLookup(data::valueInteger(key, -1), DBlookupComboBox1->currentText()))
            return;
    }
    showEntries(-1);
}

void TLoadValuesForm::DeleteBtnClick()
{
    const int row = ValuesList->currentRow();
    // Delete acts only on a row that is both current and selected, since showEntries can leave
    // neither after a change.
    if (row < 0 || !ValuesList->currentItem() || !ValuesList->currentItem()->isSelected())
        return;
    m_entries.remove(row);
    showEntries(-1);
}

}  // namespace kv::search
