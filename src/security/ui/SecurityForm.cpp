/*
 * Builds the Security dialog over the SecurityTable of the program data form. A read-only profile
 * list, two edits and a grid of check boxes all share one data source, so moving in the list
 * changes what the edits and boxes show. Every record change, show event and button action ends in
 * applyControls, which asks securityFormControls what may be used for the logged-on profile and
 * the shown one. The constructor filters the table for users outside kAdministratorProfile, and
 * the destructor puts back the filter flag it found. Closing lets SaveOrCancelChanges settle
 * unsaved edits.
 */
#include "security/ui/SecurityForm.h"

#include "common/ui/ControlLocking.h"
#include "common/ui/DataControls.h"
#include "common/HelpGuide.h"
#include "common/ui/TextFit.h"
#include "common/MessageService.h"
#include "common/ui/WindowPosition.h"
#include "data/CatalogueNames.h"
#include "data/LoginData.h"
#include "data/ProgramDataForm.h"
#include "security/SecurityData.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::security {

TSecurityForm::TSecurityForm(data::TProgramDataForm& dm, QWidget* parent)
    : common::TCloseStepDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("SecurityForm"));
    setWindowTitle(QStringLiteral("Security"));
    data::DataSource* source = &dm.SecuritySource;

    m_list = new common::DBGrid(this);
    m_list->setColumns({{QStringLiteral("SecurityID"), QStringLiteral("ID")},
                        {QStringLiteral("SecurityDescription"), QStringLiteral("Description")}});
    m_list->setReadOnly(true);

    m_description = new common::DBEdit(this);
    m_description->setObjectName(QStringLiteral("ProfileNameEdit"));
    m_description->setDataSource(source);
    m_description->setDataField(QStringLiteral("SecurityDescription"));
    m_id = new common::DBEdit(this);
    m_id->setDataSource(source);
    m_id->setDataField(QStringLiteral("SecurityID"));
    common::SetEditReadOnly(m_id, true);
    m_id->setEnabled(false);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Profile Name:"), this), 0, 0);
    fields->addWidget(m_description, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Security ID:"), this), 1, 0);
    fields->addWidget(m_id, 1, 1);

    auto* rightsBox = new QGroupBox(this);
    auto* rightsGrid = new QGridLayout(rightsBox);
    // Supervisor comes first and EnforceRating last, with the rights of rightsList between them,
    // so box order and grid position follow that list.
    std::vector<std::pair<QString, QString>> boxes = {{QStringLiteral("Supervisor"), QStringLiteral("Supervisor")}};
    for (const RightInfo& r : rightsList())
        boxes.emplace_back(QString::fromLatin1(r.field), QString::fromLatin1(r.caption));
    boxes.emplace_back(QStringLiteral("EnforceRating"), QStringLiteral("Enforce Rating Restrictions"));
    int i = 0;
    // Rows per column is the box count divided by three, rounded up, which gives three columns.
    // For example, 10 boxes give (10+2)/3 = 4 rows, so box i goes to row i%4, column i/4. The
    // columns are filled top to bottom, and the third column gets only 2 boxes.
    const int rowsPerColumn = (static_cast<int>(boxes.size()) + 2) / 3;
    for (const auto& [field, caption] : boxes) {
        auto* box = new common::DBCheckBox(rightsBox);
        box->setObjectName(field);
        box->setText(caption);
        box->setDataSource(source);
        box->setDataField(field);
        rightsGrid->addWidget(box, i % rowsPerColumn, i / rowsPerColumn);
        // checkBox finds boxes by field name in this map, and applyControls walks it.
        m_boxes[field] = box;
        ++i;
    }

    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_insert = new QPushButton(QStringLiteral("Insert"), this);
    m_delete = new QPushButton(QStringLiteral("Delete"), this);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_help = new QPushButton(QStringLiteral("Help"), this);
    // Save, Insert and Delete start disabled until applyControls, reached through FormActivate at
    // the end of the constructor, decides them; Close and Help are left out of this loop.
    for (auto [button, name] : {std::pair{m_save, "SaveBtn"}, {m_insert, "InsertBtn"}, {m_delete, "DeleteBtn"}}) {
        button->setObjectName(QString::fromLatin1(name));
        button->setEnabled(false);
    }
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_save, m_insert, m_delete, m_close, m_help})
        buttons->addWidget(b);
    connect(m_save, &QPushButton::clicked, this, &TSecurityForm::SaveBtnClick);
    connect(m_insert, &QPushButton::clicked, this, &TSecurityForm::InsertBtnClick);
    connect(m_delete, &QPushButton::clicked, this, &TSecurityForm::DeleteBtnClick);
    connect(m_close, &QPushButton::clicked, this, &TSecurityForm::CloseBtnClick);

    auto* left = new QVBoxLayout;
    left->addWidget(m_list);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addWidget(rightsBox);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    // Profile 1 is shown only to those who hold it.
    m_wasFiltered = dm.SecurityTable.filtered();
    // The filter flag found before is stored just above for the destructor. Filtering is turned on
    // only when the logged-on profile is not kAdministratorProfile.
    dm.SecurityTable.setFiltered(data::LoginData().SecurityID != kAdministratorProfile);
    // The grid gets its source only after the filter is set, so its first rows and the fitted
    // columns already reflect the filter.
    m_list->setDataSource(source);
    common::FitColumns(m_list);
    // The allowed actions depend on the shown profile's ID, so each move to another record decides
    // them again.
    connect(source, &data::DataSource::recordChanged, this, &TSecurityForm::applyControls);

    m_position = new common::TSaveFormPosition(this, QStringLiteral("Security"));
    FormActivate();
}

// Puts back the filter flag the constructor found, so other users of SecurityTable see it as
// before.
TSecurityForm::~TSecurityForm() { m_dm.SecurityTable.setFiltered(m_wasFiltered); }

// Null when no box was made for that field.
common::DBCheckBox* TSecurityForm::checkBox(const QString& field) const
{
    const auto it = m_boxes.find(field);
    return it == m_boxes.end() ? nullptr : it->second;
}

// FormActivate reads LoginData and the help state each time, so a dialog shown again matches the
// current login and row.
void TSecurityForm::showEvent(QShowEvent* event)
{
    common::TCloseStepDialog::showEvent(event);
    FormActivate();
}

void TSecurityForm::FormActivate()
{
    m_help->setEnabled(common::HelpAvailable());
    applyControls();
}

void TSecurityForm::applyControls()
{
    // -1 means no profile is shown: the table is empty and no row is being inserted. Otherwise
    // this is the current row's SecurityID, which may belong to a row being inserted.
    const qint64 shown = m_dm.SecurityTable.isEmpty() && m_dm.SecurityTable.state() == data::DataSet::State::Browse
                             ? -1
                             : data::readInteger(m_dm.SecurityTable, data::fields::SecurityID);
    const SecurityFormControls c = securityFormControls(data::LoginData().SecurityID, shown, SecurityData());
    m_insert->setEnabled(c.insert);
    m_save->setEnabled(c.save);
    m_delete->setEnabled(c.remove);
    common::SetEditReadOnly(m_description, !c.description);
    m_description->setEnabled(c.description);
    // enabled is false for the Supervisor box whatever c.rights says; every other box follows
    // c.rights.
    for (const auto& [field, box] : m_boxes) {
        const bool enabled = c.rights && field != QStringLiteral("Supervisor");
        common::SetControlEnabled(box, !enabled);
    }
}

void TSecurityForm::InsertBtnClick()
{
    data::Table& t = m_dm.SecurityTable;
    // When insert fails nothing is changed. The new row gets Supervisor and every listed right
    // false and EnforceRating true, and is posted at once so it appears in the list.
    if (!t.insert())
        return;
    t.setFieldValue(data::fields::Supervisor, false);
    for (const RightInfo& r : rightsList())
        t.setFieldValue(QString::fromLatin1(r.field), false);
    t.setFieldValue(data::fields::EnforceRating, true);
    t.post();
    applyControls();
}

void TSecurityForm::SaveBtnClick()
{
    data::Table& t = m_dm.SecurityTable;
    // Without a current row there is nothing to save.
    if (t.isEmpty() && t.state() == data::DataSet::State::Browse)
        return;
    // A failed edit posts nothing; the controls are recomputed either way.
    if (t.edit())
        t.post();
    applyControls();
}

void TSecurityForm::DeleteBtnClick()
{
    data::Table& t = m_dm.SecurityTable;
    // An empty table returns at once. The row is deleted only after confirmation, and
    // applyControls then follows whichever row became current.
    if (t.isEmpty())
        return;
    if (common::askDestructive(QStringLiteral("Are you sure you want to delete This Security Profile?")))
        t.deleteRecord();
    applyControls();
}

void TSecurityForm::CloseBtnClick() { close(); }

// True lets the close go on; SaveOrCancelChanges decides this from the user's answer about unsaved
// changes in SecurityTable.
bool TSecurityForm::FormClose(int) { return common::SaveOrCancelChanges({&m_dm.SecurityTable}); }

}  // namespace kv::security
