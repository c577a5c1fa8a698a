/*
 * Builds the Export dialog. The user moves field labels from a sorted list of available fields
 * into an ordered list of chosen fields, then sets the output file, layout, date format, header
 * line and a date range. The caller passes field specs through AddExportField; their labels fill
 * the available list and the full specs stay in m_specs, so chosen labels can later be turned back
 * into specs and select expressions. Buttons, double-click and drag and drop all change the chosen
 * list, and each change reruns UpdateControls, which gates Export. ExportClick checks the date
 * boxes before accepting.
 */
#include "reference/ui/ExportForm.h"

#include "common/ui/CalendarForm.h"
#include "common/DateText.h"
#include "common/HelpGuide.h"
#include "common/MessageService.h"
#include "common/ui/WindowPosition.h"
#include "reference/FieldSpecs.h"
#include "reference/ui/FileChooser.h"
#include "reference/ui/StatusWindowProgress.h"
#include "reference/TextLayouts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace kv::reference {

namespace {

// The format given to the date-text helpers when the From and To boxes are read for validation,
// comparison and seeding the calendar.
const QString kProgramDateFormat = QStringLiteral("MM-DD-YYYY");

// The available fields: a label is dragged from here.
class AvailableFieldList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // Only the label MIME type is offered, the one type ChosenFieldList accepts.
    QStringList mimeTypes() const override { return {QString::fromLatin1(kFieldLabelMimeType)}; }
    // Only the first dragged item travels, as its label encoded in UTF-8, which dropEvent decodes
    // with fromUtf8. An empty selection returns null, so no drag starts.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        if (items.isEmpty())
            return nullptr;
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(kFieldLabelMimeType), items.first()->text().toUtf8());
        return mime;
    }
};

// The chosen fields: a dropped label is added at the end.
class ChosenFieldList : public QListWidget {
public:
    // dropped is called once for each accepted label. The form passes ChooseLabel, so drops take
    // the same path as the Add button.
    ChosenFieldList(std::function<void(const QString&)> dropped, QWidget* parent)
        : QListWidget(parent)
        , m_dropped(std::move(dropped))
    {
    }

protected:
    // A drag without the label type is refused on entry, so other data shows a no-drop cursor.
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->mimeData()->hasFormat(QString::fromLatin1(kFieldLabelMimeType)))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    // Accepts on each move as well as on entry. Without this, the base item view would judge each
    // cursor position itself and could refuse the label.
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (event->mimeData()->hasFormat(QString::fromLatin1(kFieldLabelMimeType)))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    // The label goes to the callback instead of the base drop handling, so it always lands at the
    // end whatever row it is dropped on. A copy is reported, so the available list keeps its item.
    void dropEvent(QDropEvent* event) override
    {
        const QMimeData* mime = event->mimeData();
        if (!mime->hasFormat(QString::fromLatin1(kFieldLabelMimeType))) {
            event->ignore();
            return;
        }
        m_dropped(QString::fromUtf8(mime->data(QString::fromLatin1(kFieldLabelMimeType))));
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

private:
    std::function<void(const QString&)> m_dropped;
};

// Each date box gets its own "..." button. Their clicks are wired in the constructor.
QToolButton* calendarButton(QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(QStringLiteral("..."));
    b->setToolTip(QStringLiteral("Show Calendar"));
    return b;
}

QLineEdit* dateBox(const QString& text, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    // In the Qt input mask each 9 is a digit place and "_" marks unfilled places, giving the
    // two-two-four digit shape of mm/dd/yyyy. Whether the digits form a real date is checked only
    // in ExportClick.
    box->setInputMask(QStringLiteral("99/99/9999;_"));
    box->setText(text);
    return box;
}

// The date of a valid box as "yyyymmdd", for comparing.
QString sortableDate(const QString& text) { return common::ConvertDateText(kProgramDateFormat, u"YYYYMMDD"_qs, text); }

}  // namespace

TExportForm::TExportForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ExportForm"));
    setWindowTitle(QStringLiteral("Export"));
    setProperty("helpContext", kHelpContext);
    UseStatusWindowProgress();

    // Export Fields
    auto* fieldsBox = new QGroupBox(QStringLiteral("Export Fields"), this);
    // The available list only gives labels away: it is drag-only and offers copies, so dragging
    // never removes a field from it.
    AvailableList = new AvailableFieldList(fieldsBox);
    AvailableList->setObjectName(QStringLiteral("AvailableList"));
    AvailableList->setDragEnabled(true);
    AvailableList->setDragDropMode(QAbstractItemView::DragOnly);
    AvailableList->setDefaultDropAction(Qt::CopyAction);
    // Dropped labels go to ChooseLabel, so drops, the Add button and double-click all end up on
    // one path.
    ChosenList = new ChosenFieldList([this](const QString& label) { ChooseLabel(label); }, fieldsBox);
    ChosenList->setObjectName(QStringLiteral("ChosenList"));
    ChosenList->setAcceptDrops(true);
    // An item view receives drops through its viewport, so the viewport must accept drops too.
    ChosenList->viewport()->setAcceptDrops(true);
    ChosenList->setDragDropMode(QAbstractItemView::DropOnly);

    auto toolButton = [fieldsBox](const char* text, const char* hint) {
        auto* b = new QPushButton(QString::fromLatin1(text), fieldsBox);
        b->setToolTip(QString::fromLatin1(hint));
        return b;
    };
    AddFieldButton = toolButton(">", "Add Field To Export");
    RemoveFieldButton = toolButton("<", "Remove Selected Field");
    AddAllButton = toolButton(">>", "Add All Fields");
    RemoveAllButton = toolButton("<<", "Remove All Fields");
    auto* moveButtons = new QVBoxLayout;
    moveButtons->addStretch();
    for (QPushButton* b : {AddFieldButton, RemoveFieldButton, AddAllButton, RemoveAllButton})
        moveButtons->addWidget(b);
    moveButtons->addStretch();
    // The move buttons sit in the middle grid column between the two lists, centred vertically by
    // the stretches around them.
    auto* fieldsGrid = new QGridLayout(fieldsBox);
    fieldsGrid->addWidget(new QLabel(QStringLiteral("Available Fields To Export"), fieldsBox), 0, 0);
    fieldsGrid->addWidget(new QLabel(QStringLiteral("Fields To Export"), fieldsBox), 0, 2);
    fieldsGrid->addWidget(AvailableList, 1, 0);
    fieldsGrid->addLayout(moveButtons, 1, 1);
    fieldsGrid->addWidget(ChosenList, 1, 2);

    // Export Options
    auto* optionsBox = new QGroupBox(QStringLiteral("Export Options"), this);
    FileNameEdit = new QLineEdit(optionsBox);
    FileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
    BrowseButton = new QToolButton(optionsBox);
    BrowseButton->setText(QStringLiteral("..."));
    BrowseButton->setToolTip(QStringLiteral("Select File To Export"));
    DateFormatCombo = new QComboBox(optionsBox);
    DateFormatCombo->addItems(common::DateFormatNames());
    // No layout or date format is preselected. Export stays disabled until the user picks one,
    // because UpdateControls requires an index of at least 0.
    DateFormatCombo->setCurrentIndex(-1);
    ExportFormatCombo = new QComboBox(optionsBox);
    ExportFormatCombo->addItems(TextLayoutNames());
    ExportFormatCombo->setCurrentIndex(-1);
    HeaderCheck = new QCheckBox(QStringLiteral("Include Header Line"), optionsBox);
    // By default the range runs from a fixed early date to today.
    FromDateEdit = dateBox(QStringLiteral("01/01/1960"), optionsBox);
    ToDateEdit = dateBox(common::ShortDateText(QDate::currentDate()), optionsBox);
    FromCalendarButton = calendarButton(optionsBox);
    ToCalendarButton = calendarButton(optionsBox);

    auto* options = new QGridLayout(optionsBox);
    options->addWidget(new QLabel(QStringLiteral("File Name:"), optionsBox), 0, 0);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(FileNameEdit, 1);
    fileRow->addWidget(BrowseButton);
    options->addLayout(fileRow, 0, 1, 1, 4);
    options->addWidget(new QLabel(QStringLiteral("Date Format:"), optionsBox), 1, 0);
    options->addWidget(DateFormatCombo, 1, 1);
    options->addWidget(new QLabel(QStringLiteral("Export Format:"), optionsBox), 1, 2);
    options->addWidget(ExportFormatCombo, 1, 3, 1, 2);
    options->addWidget(HeaderCheck, 2, 1);
    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("From:"), optionsBox));
    range->addWidget(FromDateEdit);
    range->addWidget(FromCalendarButton);
    range->addSpacing(12);
    range->addWidget(new QLabel(QStringLiteral("To:"), optionsBox));
    range->addWidget(ToDateEdit);
    range->addWidget(ToCalendarButton);
    range->addStretch();
    // The range row spans all five columns of the options grid.
    options->addLayout(range, 3, 0, 1, 5);

    ExportButton = new QPushButton(QStringLiteral("&Export"), this);
    ExportButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    HelpButton = new QPushButton(QStringLiteral("Help"), this);
    HelpButton->setEnabled(common::HelpAvailable());
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {ExportButton, CancelButton, HelpButton})
        buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fieldsBox, 1);
    layout->addWidget(optionsBox);
    layout->addLayout(buttons);

    connect(AddFieldButton, &QPushButton::clicked, this, &TExportForm::AddFieldClick);
    connect(RemoveFieldButton, &QPushButton::clicked, this, &TExportForm::RemoveFieldClick);
    connect(AddAllButton, &QPushButton::clicked, this, &TExportForm::AddAllClick);
    connect(RemoveAllButton, &QPushButton::clicked, this, &TExportForm::RemoveAllClick);
    // A double-click makes the item current first, so AddFieldClick finds it; the item argument is
    // dropped by the connection.
    connect(AvailableList, &QListWidget::itemDoubleClicked, this, &TExportForm::AddFieldClick);
    connect(BrowseButton, &QToolButton::clicked, this, &TExportForm::BrowseClick);
    connect(FromCalendarButton, &QToolButton::clicked, this, &TExportForm::FromCalendarClick);
    connect(ToCalendarButton, &QToolButton::clicked, this, &TExportForm::ToCalendarClick);
    connect(ExportButton, &QPushButton::clicked, this, &TExportForm::ExportClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Only the file name and the two combos are wired to UpdateControls here. The list handlers
    // call it themselves after each change.
    connect(FileNameEdit, &QLineEdit::textChanged, this, &TExportForm::UpdateControls);
    connect(DateFormatCombo, &QComboBox::currentIndexChanged, this, &TExportForm::UpdateControls);
    connect(ExportFormatCombo, &QComboBox::currentIndexChanged, this, &TExportForm::UpdateControls);

    new common::TSaveFormPosition(this, QStringLiteral("Export"));
    // Sets the starting state: with nothing chosen, Export and both remove buttons begin disabled.
    UpdateControls();
}

TExportForm::~TExportForm() = default;

// Each call rebuilds the whole available list from every spec, sorted case-insensitively, so specs
// may arrive in any order. A spec added twice shows its label twice. The chosen list is not
// touched.
void TExportForm::AddExportField(const QString& spec)
{
    m_specs << spec;
    QStringList labels;
    for (const QString& s : m_specs)
        labels << ExportFieldSpec::parse(s).label;
    labels.sort(Qt::CaseInsensitive);
    AvailableList->clear();
    AvailableList->addItems(labels);
}

// Only the boxes and their buttons are disabled. ExportClick then skips their checks, while
// StartDate and StopDate still return the box texts.
void TExportForm::DisableDateRange()
{
    for (QWidget* w : std::initializer_list<QWidget*>{FromDateEdit, ToDateEdit, FromCalendarButton, ToCalendarButton})
        w->setEnabled(false);
}

// UpdateControls runs again because the Export button ignores the date format combo once it is
// disabled.
void TExportForm::DisableDateFormat()
{
    DateFormatCombo->setEnabled(false);
    UpdateControls();
}

// Labels come in the chosen list's order, which is the order they were added.
QStringList TExportForm::ChosenLabels() const
{
    QStringList labels;
    for (int i = 0; i < ChosenList->count(); ++i)
        labels << ChosenList->item(i)->text();
    return labels;
}

// Chosen labels are resolved against every spec given to AddExportField, not against the available
// list, which holds only labels.
QString TExportForm::SelectList() const { return SelectListFor(ChosenLabels(), m_specs); }

QStringList TExportForm::ChosenSpecs() const { return SpecsFor(ChosenLabels(), m_specs); }

QString TExportForm::FileName() const { return FileNameEdit->text(); }

QString TExportForm::ExportFormat() const { return ExportFormatCombo->currentText(); }

QString TExportForm::DateFormat() const { return DateFormatCombo->currentText(); }

bool TExportForm::IncludeHeader() const { return HeaderCheck->isChecked(); }

QString TExportForm::StartDate() const { return FromDateEdit->text(); }

QString TExportForm::StopDate() const { return ToDateEdit->text(); }

// Does nothing when no available item is current.
void TExportForm::AddFieldClick()
{
    if (QListWidgetItem* item = AvailableList->currentItem())
        ChooseLabel(item->text());
}

// There is no check for a label already chosen, so a field can be chosen more than once.
// UpdateControls then re-enables the remove and Export buttons as needed.
void TExportForm::ChooseLabel(const QString& label)
{
    ChosenList->addItem(label);
    UpdateControls();
}

// takeItem detaches the item and hands ownership to the caller, so it is deleted here. With no
// current row, currentRow is -1 and nothing is removed.
void TExportForm::RemoveFieldClick()
{
    const int row = ChosenList->currentRow();
    if (row >= 0)
        delete ChosenList->takeItem(row);
    UpdateControls();
}

// Clearing first makes the chosen list an exact copy of the available list in its sorted order,
// dropping any earlier choices and their order.
void TExportForm::AddAllClick()
{
    ChosenList->clear();
    for (int i = 0; i < AvailableList->count(); ++i)
        ChosenList->addItem(AvailableList->item(i)->text());
    UpdateControls();
}

void TExportForm::RemoveAllClick()
{
    ChosenList->clear();
    UpdateControls();
}

// Opens a save request that starts from the name in the box. An empty answer means cancel and
// leaves the box as it was; otherwise setting the text fires textChanged, which reruns
// UpdateControls.
void TExportForm::BrowseClick()
{
    FileRequest request;
    request.save = true;
    request.caption = QStringLiteral("Select File To Export");
    request.filter = QStringLiteral("Text File (*.txt);;All Files (*.*)");
    request.defaultSuffix = QStringLiteral("Txt");
    request.startFile = FileNameEdit->text();
    const QString chosen = ChooseFile(this, request);
    if (!chosen.isEmpty())
        FileNameEdit->setText(chosen);
}

// A box that does not hold a valid date opens the calendar on today. The box changes only when the
// calendar returns a date.
void TExportForm::pickDate(QLineEdit* box)
{
    const QDate start = common::DateTextOr(kProgramDateFormat, box->text(), QDate::currentDate());
    if (const std::optional<QDate> picked = common::PickCalendarDate(this, start))
        box->setText(common::ShortDateText(*picked));
}

void TExportForm::FromCalendarClick() { pickDate(FromDateEdit); }

void TExportForm::ToCalendarClick() { pickDate(ToDateEdit); }

void TExportForm::ExportClick()
{
    QString problems;
    bool fromValid = false;
    bool toValid = false;
    // A disabled box is not checked and its flag stays false, so after DisableDateRange no date
    // problem can arise.
    if (FromDateEdit->isEnabled()) {
        fromValid = common::IsValidDateText(kProgramDateFormat, FromDateEdit->text());
        if (!fromValid)
            problems += QStringLiteral("Invalid From Date Entered.\n");
    }
    if (ToDateEdit->isEnabled()) {
        toValid = common::IsValidDateText(kProgramDateFormat, ToDateEdit->text());
        if (!toValid)
            problems += QStringLiteral("Invalid To Date Entered.\n");
    }
    // Order is compared only when both dates are valid. Both are first converted to yyyymmdd,
    // whose fixed-width digits sort as text in date order: 20231231 < 20240101, whereas the box
    // texts 12/31/2023 and 01/01/2024 would compare the wrong way round. Equal dates pass.
    if (fromValid && toValid && sortableDate(FromDateEdit->text()) > sortableDate(ToDateEdit->text()))
        problems += QStringLiteral("From Date Must Be Less than To Date.\n");
    // All problems are gathered into one message, and the form stays open so they can be
    // corrected.
    if (!problems.isEmpty()) {
        common::showError(QStringLiteral("Invalid Data Has Been Entered For The Following Fields:\n\n") + problems);
        return;
    }
    accept();
}

// Export needs a file name, at least one chosen field, a layout, and a date format unless that
// combo is disabled. The date range is not checked here but in ExportClick.
void TExportForm::UpdateControls()
{
    const bool anyChosen = ChosenList->count() > 0;
    RemoveFieldButton->setEnabled(anyChosen);
    RemoveAllButton->setEnabled(anyChosen);
    ExportButton->setEnabled(!FileNameEdit->text().isEmpty() && anyChosen && ExportFormatCombo->currentIndex() >= 0
                             && (!DateFormatCombo->isEnabled() || DateFormatCombo->currentIndex() >= 0));
}

}  // namespace kv::reference
