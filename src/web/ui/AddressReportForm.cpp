/*
 * Builds one group-choosing dialog that serves four commands, and takes its caption, help context,
 * list label, run caption and the visibility of the export controls from a table indexed by the
 * mode. The constructor fills the list from the PersonGroup table. After that, the two check
 * boxes, the list items and the file name all feed UpdateRunButton, which enables Run only when
 * the choice is complete. Once the dialog is accepted, Choice and ExportFileName are read and
 * handed to the report, export or slide show routine. The two report commands first check their
 * template, before the dialog opens.
 */
#include "web/ui/AddressReportForm.h"

#include "common/ui/ControlLocking.h"
#include "common/HelpGuide.h"
#include "common/MessageService.h"
#include "common/ui/ShowModal.h"
#include "common/ui/WindowPosition.h"
#include "data/CatalogueNames.h"
#include "data/ProgramDataForm.h"
#include "reference/ui/FileChooser.h"
#include "web/CurrentRecords.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv::web {

namespace {

// What each mode shows.
struct ModeView {
    const char* caption;
    int helpContext;
    const char* groupLabel;
    const char* runCaption;
    bool exportControls;
};

// Indexed directly by TAddressReportForm::Mode, so the rows must stay in the enum's order:
// AddressBook, Birthday, ExportAddresses, SlideShowPerson.
const ModeView kModeViews[] = {
    {.caption = "Address Book Report",
     .helpContext = 5410,
     .groupLabel = "Group To Run Report On:",
     .runCaption = "Run",
     .exportControls = false},
    {.caption = "Birthday Report",
     .helpContext = 5310,
     .groupLabel = "Group To Run Report On:",
     .runCaption = "Run",
     .exportControls = false},
    {.caption = "Export Address Book Data",
     .helpContext = 5510,
     .groupLabel = "Group To Run Report On:",
     .runCaption = "Run",
     .exportControls = true},
    {.caption = "Slide Show Person",
     .helpContext = 9866,
     .groupLabel = "Group To Run SlideShow On:",
     .runCaption = "Create",
     .exportControls = false},
};

// Serves both as the check box's caption and as the label Choice returns, so the two always read
// the same.
const QString kAllGroups = QStringLiteral("All Groups");

// The list's height in rows; the export mode's list is shorter to make
// room for the file name.
constexpr int kListRows = 12;
constexpr int kExportListRows = 8;

// Opens the window in the mode; the choice when it closed with OK.
std::optional<TGroupChoice> chooseGroups(data::TProgramDataForm& dm, TAddressReportForm::Mode mode, QWidget* owner,
                                         QString* exportFile = nullptr)
{
    // The form lives on the stack, so the choice and file name are copied out before it is
    // destroyed at return.
    TAddressReportForm form(dm, mode, owner);
    if (common::showModal(form) != QDialog::Accepted)
        return std::nullopt;
    // The file name is written only when the dialog was accepted; on Cancel the caller's string
    // keeps its value.
    if (exportFile)
        *exportFile = form.ExportFileName();
    return form.Choice();
}

// The label argument is a pointer to a TGenerationState member, so one routine can store the
// chosen groups' label into whichever report text field the caller names.
void runReport(data::TProgramDataForm& dm, ReportKind kind, QString TGenerationState::*label, QWidget* owner)
{
    // The template is looked for first, so nobody chooses groups in vain.
    const QString problem = ReportTemplateProblem(kind);
    if (!problem.isEmpty()) {
        common::showError(problem);
        return;
    }
    // Every kind other than Birthday opens the address book mode.
    const auto mode = kind == ReportKind::Birthday ? TAddressReportForm::Birthday : TAddressReportForm::AddressBook;
    const std::optional<TGroupChoice> choice = chooseGroups(dm, mode, owner);
    if (!choice)
        return;
    // The label is stored before the people are searched, so the report is run with the groups'
    // description already in place.
    Generation().*label = choice->Label;
    FindReportPeople(dm, choice->GroupIds, choice->IncludeDeceased, kind);
}

}  // namespace

TAddressReportForm::TAddressReportForm(data::TProgramDataForm& dm, Mode mode, QWidget* parent)
    : QDialog(parent)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("AddressReportForm"));
    // Cast-free index into kModeViews; the mode value selects the row.
    const ModeView& view = kModeViews[mode];

    GroupLabel = new QLabel(QString::fromLatin1(view.groupLabel), this);
    IncludeDeceasedCheck = new QCheckBox(QStringLiteral("Include Deceased"), this);
    AllGroupsCheck = new QCheckBox(kAllGroups, this);
    GroupList = new QListWidget(this);
    GroupList->setObjectName(QStringLiteral("GroupList"));
    GroupList->setAutoFillBackground(true);
    ExportLabel = new QLabel(QStringLiteral("Export Data To:"), this);
    FileNameEdit = new QLineEdit(this);
    BrowseButton = new QToolButton(this);
    BrowseButton->setText(QStringLiteral("..."));
    BrowseButton->setToolTip(QStringLiteral("Select File To Export"));
    HelpButton = new QPushButton(QStringLiteral("Help"), this);
    RunButton = new QPushButton(QString::fromLatin1(view.runCaption), this);
    RunButton->setDefault(true);
    // Run starts disabled because no group is checked and All Groups is off; UpdateRunButton is
    // the only thing that turns it on.
    RunButton->setEnabled(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);

    auto* checks = new QHBoxLayout;
    checks->addWidget(IncludeDeceasedCheck);
    checks->addWidget(AllGroupsCheck);
    checks->addStretch();
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(FileNameEdit, 1);
    fileRow->addWidget(BrowseButton);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(HelpButton);
    buttons->addWidget(RunButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupLabel);
    layout->addLayout(checks);
    layout->addWidget(GroupList, 1);
    layout->addWidget(ExportLabel);
    layout->addLayout(fileRow);
    layout->addLayout(buttons);

    setWindowTitle(QString::fromLatin1(view.caption));
    setProperty("helpContext", view.helpContext);
    HelpButton->setEnabled(common::HelpAvailable());
    ExportLabel->setVisible(view.exportControls);
    FileNameEdit->setVisible(view.exportControls);
    BrowseButton->setVisible(view.exportControls);
    // For example, with a font line height of 16 and a frame width of 1, the plain modes get 12 ×
    // 16 + 2 = 194 pixels and the export mode 8 × 16 + 2 = 130.
    const int rows = view.exportControls ? kExportListRows : kListRows;
    GroupList->setMinimumHeight(rows * GroupList->fontMetrics().height() + 2 * GroupList->frameWidth());
    GroupList->setMinimumWidth(320);

    FillGroupList(dm);

    // clicked fires only on a user click, not on a programmatic setChecked, so code that checks
    // the box itself must call AllGroupsClick.
    connect(AllGroupsCheck, &QCheckBox::clicked, this, &TAddressReportForm::AllGroupsClick);
    connect(GroupList, &QListWidget::itemChanged, this, &TAddressReportForm::UpdateRunButton);
    connect(FileNameEdit, &QLineEdit::textChanged, this, &TAddressReportForm::UpdateRunButton);
    connect(BrowseButton, &QToolButton::clicked, this, &TAddressReportForm::BrowseClick);
    connect(RunButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    new common::TSaveFormPosition(this, QStringLiteral("Birthday Report"));
}

void TAddressReportForm::FillGroupList(data::TProgramDataForm& dm)
{
    data::Query& q = dm.PersonGroupQuery;
    // The scope object is bound to the group query for the whole fill, so the query is worked on
    // only inside this function.
    data::QueryScope closed(q);
    q.openLines({QStringLiteral("Select *"), QStringLiteral("From \"PersonGroup.db\""),
                 QStringLiteral("Order By PersonGroupDescription")});
    // Blocks itemChanged while items are created and unchecked, so UpdateRunButton is not called
    // once per new row.
    const QSignalBlocker quiet(GroupList);
    for (q.first(); !q.eof(); q.next()) {
        // A group with no readable ID is stored as -1.
        const qint64 id = data::readInteger(q, data::fields::PersonGroupID, -1);
        const QString description = data::readText(q, data::fields::PersonGroupDescription);
        // Items are appended in the query's order, which is by description, and Choice later
        // collects IDs in that same order.
        auto* item = new QListWidgetItem(description + QLatin1Char(';') + QString::number(id), GroupList);
        item->setData(GroupIdRole, id);
        item->setData(GroupDescriptionRole, description);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

bool TAddressReportForm::anyGroupChecked() const
{
    for (int i = 0; i < GroupList->count(); ++i)
        if (GroupList->item(i)->checkState() == Qt::Checked)
            return true;
    return false;
}

void TAddressReportForm::UpdateRunButton()
{
    // With All Groups on, the individual checks are ignored, even if none is set.
    bool complete = AllGroupsCheck->isChecked() || anyGroupChecked();
    if (kModeViews[m_mode].exportControls)
        complete = complete && !FileNameEdit->text().trimmed().isEmpty();
    RunButton->setEnabled(complete);
}

void TAddressReportForm::AllGroupsClick()
{
    const bool all = AllGroupsCheck->isChecked();
    // The list is only disabled, not unchecked, so its checks come back when All Groups is turned
    // off again.
    GroupList->setEnabled(!all);
    QPalette palette = GroupList->palette();
    palette.setColor(QPalette::Base, all ? common::lockedControlColour() : common::editableControlColour());
    GroupList->setPalette(palette);
    UpdateRunButton();
}

void TAddressReportForm::BrowseClick()
{
    reference::FileRequest request;
    request.save = true;
    request.caption = QStringLiteral("Select File To Export");
    request.filter = QStringLiteral("Text File (*.txt);;All Files (*.*)");
    const QString current = FileNameEdit->text();
    // The current text is offered as the start file only when it names an existing file; a typed
    // path to a new file is not passed on.
    if (QFileInfo(current).isFile())
        request.startFile = current;
    const QString chosen = reference::ChooseFile(this, request);
    // An empty result means the chooser was cancelled, and the typed name is kept.
    if (!chosen.isEmpty())
        FileNameEdit->setText(chosen);
}

TGroupChoice TAddressReportForm::Choice() const
{
    TGroupChoice choice;
    choice.IncludeDeceased = IncludeDeceasedCheck->isChecked();
    // All Groups returns an empty GroupIds list, whatever items are checked.
    if (AllGroupsCheck->isChecked()) {
        choice.Label = kAllGroups;
        return choice;
    }
    QStringList descriptions;
    for (int i = 0; i < GroupList->count(); ++i) {
        const QListWidgetItem* item = GroupList->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        choice.GroupIds << item->data(GroupIdRole).toLongLong();
        descriptions << item->data(GroupDescriptionRole).toString();
    }
    // For example, with "Family" and "Work" checked, GroupIds holds their two IDs in list order
    // and Label is "Family, Work".
    choice.Label = descriptions.join(QStringLiteral(", "));
    return choice;
}

QString TAddressReportForm::ExportFileName() const { return FileNameEdit->text().trimmed(); }

void BirthdayReportClick(data::TProgramDataForm& dm, QWidget* owner)
{
    runReport(dm, ReportKind::Birthday, &TGenerationState::BirthdayReportText, owner);
}

void AddressBookReportClick(data::TProgramDataForm& dm, QWidget* owner)
{
    runReport(dm, ReportKind::Address, &TGenerationState::AddressReportText, owner);
}

void AddressBookExportClick(data::TProgramDataForm& dm, QWidget* owner)
{
    QString file;
    // Unlike the two reports, export checks no template before opening the dialog.
    const std::optional<TGroupChoice> choice = chooseGroups(dm, TAddressReportForm::ExportAddresses, owner, &file);
    if (choice)
        ExportAddressBook(dm, choice->GroupIds, choice->IncludeDeceased, file);
}

void PersonSlideShowClick(data::TProgramDataForm& dm, QWidget* owner)
{
    const std::optional<TGroupChoice> choice = chooseGroups(dm, TAddressReportForm::SlideShowPerson, owner);
    if (choice)
        RunPersonSlideShow(dm, choice->GroupIds, choice->IncludeDeceased, owner);
}

}  // namespace kv::web
