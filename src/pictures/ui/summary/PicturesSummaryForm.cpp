/*
 * Builds the modal Picture Summary dialog over the data module's PictureInfoTable. A read-only
 * DBGrid list and a TPictureGridView share one model and selection inside a stacked widget, beside
 * a "Summary Data" panel and a preview box. PictureInfoSource's record and data changes drive
 * RefreshSummary, which fills the panel from the current row and one joined query. The editor
 * buttons end in afterEditor, which refreshes the table and requests grid previews again. The
 * table's index sets the row order, which the column titles and the order combo box mirror; the
 * destructor returns it to the description index.
 */
#include "pictures/ui/summary/PicturesSummaryForm.h"

#include "common/ui/DataControls.h"
#include "common/HelpGuide.h"
#include "common/MessageService.h"
#include "common/ui/ShowModal.h"
#include "common/ui/TextFit.h"
#include "common/ui/WindowPosition.h"
#include "data/CatalogueNames.h"
#include "data/ErrorDisplay.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "data/Query.h"
#include "data/SystemInfo.h"
#include "pictures/PictureDelete.h"
#include "pictures/ui/form/PictureForm.h"
#include "pictures/ui/summary/PictureGridView.h"
#include "pictures/PreviewThumbnails.h"
#include "pictures/Previews.h"
#include "pictures/ui/PreviewBox.h"
#include "pictures/ui/form/PreviewForm.h"
#include "pictures/SummaryWindow.h"
#include "reference/ExportData.h"
#include "reference/ui/ExportForm.h"
#include "reference/editors/ui/FindForm.h"
#include "security/SecurityData.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::pictures {

namespace {

// Index names for setIndexName: TitleClick chooses between them by column, and the destructor
// restores the description index.
constexpr const char* kDescriptionIndex = "PictureDescriptionIndex";
constexpr const char* kDateIndex = "DateTakenIDX";
// List columns in setTitles' order (0 ID, 1 Date Taken, 2 Description); the grid view shows the
// same column 2.
constexpr int kDateColumn = 1;
constexpr int kDescriptionColumn = 2;

// The fields of "Summary Data" read from the row itself.
struct SummaryField {
    const char* caption;
    const char* field;  // nullptr: looked up
};
// The captions double as keys. RefreshSummary, summaryText and the constructor's Modified checks
// match them as text, so renaming one means changing those literals too.
constexpr SummaryField kSummaryFields[] = {
    {.caption = "Picture ID:", .field = "PictureID"},
    {.caption = "Date Taken:", .field = "DateTaken"},
    {.caption = "Description:", .field = "PictureDescription"},
    {.caption = "Place:", .field = nullptr},
    {.caption = "Rating:", .field = nullptr},
    {.caption = "Comments:", .field = "PictureComments"},
    {.caption = "Modified By:", .field = nullptr},
    {.caption = "Modified Date:", .field = "PictureModifiedDate"},
};

// Each text stays empty when there is no current picture or its join finds no row.
struct LookedUp {
    QString place;
    QString rating;
    QString modifiedBy;
};

// A negative id returns empty texts without a query. The outer joins keep the PictureInfo row when
// place, rating or user is missing, so only an unknown id gives an empty result.
LookedUp lookUp(data::TProgramDataForm& dm, qint64 pictureId)
{
    LookedUp out;
    if (pictureId < 0)
        return out;
    data::Query q(dm.KestrelviewDatabase());
    q.addLine(QStringLiteral("Select PL.PlaceDescription, R.RatingDescription, U.UserName"));
    q.addLine(QStringLiteral("From \"PictureInfo.db\" PI"));
    q.addLine(QStringLiteral("LEFT OUTER JOIN \"Place.db\" PL ON (PI.PlaceID = PL.PlaceID)"));
    q.addLine(QStringLiteral("LEFT OUTER JOIN \"Rating.db\" R ON (PI.RatingID = R.RatingID)"));
    q.addLine(QStringLiteral("LEFT OUTER JOIN \"User.db\" U ON (PI.PictureModifiedBy = U.UserID)"));
    q.addLine(QStringLiteral("Where PI.PictureID = ") + QString::number(pictureId));
    q.open();
    if (!q.isEmpty()) {
        out.place = data::readText(q, data::fields::PlaceDescription);
        out.rating = data::readText(q, data::fields::RatingDescription);
        out.modifiedBy = data::readText(q, data::fields::UserName);
    }
    return out;
}

}  // namespace

TPicturesSummaryForm::TPicturesSummaryForm(data::TProgramDataForm& dm, QWidget* parent)
    : TCloseStepDialog(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("PicturesSummaryForm"));
    setWindowTitle(QStringLiteral("Picture Summary"));
    setProperty("helpContext", 3110);

    m_grid = new common::DBGrid(this);
    m_grid->setReadOnly(true);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setDataSource(&dm.PictureInfoSource);
    // The title star follows the table's current index: only an index on DateTaken alone marks the
    // date column, and any other index marks the description column.
    setTitles(m_dm.PictureInfoTable.indexFields() == QStringList{QStringLiteral("DateTaken")} ? kDateColumn
                                                                                              : kDescriptionColumn);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TPicturesSummaryForm::TitleClick);
    // The lambda drops doubleClicked's index, since DetailsClick takes none.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { DetailsClick(); });

    auto* summary = new QGroupBox(QStringLiteral("Summary Data"), this);
    auto* rows = new QFormLayout(summary);
    for (const SummaryField& f : kSummaryFields) {
        auto* box = new QLineEdit(summary);
        box->setReadOnly(true);
        const QString caption = QString::fromLatin1(f.caption);
        // This row gets no caption and a box sized to the widest date-time text; its caption is
        // still stored as its key.
        if (caption == u"Modified Date:")
            common::FitWidthToText(box, common::WidestDateTimeText());
        auto* label = new QLabel(caption == u"Modified Date:" ? QString() : caption, summary);
        rows->addRow(label, box);
        m_summary.emplace_back(caption, box);
        // The labels and boxes of both Modified rows are collected so that FormActivate can show
        // or hide them together by CanViewModified.
        if (caption.startsWith(u"Modified"))
            m_modified.insert(m_modified.end(), {label, box});
    }
    m_previewGroup = new QGroupBox(QStringLiteral("Preview"), this);
    auto* previewGroup = m_previewGroup;
    auto* previewLayout = new QVBoxLayout(previewGroup);
    m_image = new QLabel(previewGroup);
    m_image->setFixedSize(200, 200);
    m_image->setAlignment(Qt::AlignCenter);
    // The filter catches double clicks on the image; see eventFilter.
    m_image->installEventFilter(this);
    m_image->setToolTip(QStringLiteral("Double-click to open the preview window"));
    m_noPreview = new QLabel(QStringLiteral("No Preview Available"), previewGroup);
    m_noPreview->setAlignment(Qt::AlignCenter);
    previewLayout->addWidget(m_image);
    previewLayout->addWidget(m_noPreview);

    auto* buttons = new QHBoxLayout;
    // In the order of Button.
    for (const char* caption : {"Export", "Find", "Delete", "Insert", "Details", "Move", "Help", "Close"}) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        buttons->addWidget(b);
        m_buttons.push_back(b);
    }
    connect(button(Button::Export), &QPushButton::clicked, this, &TPicturesSummaryForm::ExportClick);
    connect(button(Button::Find), &QPushButton::clicked, this, &TPicturesSummaryForm::FindClick);
    connect(button(Button::Delete), &QPushButton::clicked, this, &TPicturesSummaryForm::DeleteClick);
    connect(button(Button::Insert), &QPushButton::clicked, this, &TPicturesSummaryForm::InsertClick);
    connect(button(Button::Details), &QPushButton::clicked, this, &TPicturesSummaryForm::DetailsClick);
    connect(button(Button::Move), &QPushButton::clicked, this, &TPicturesSummaryForm::MoveClick);
    connect(button(Button::Close), &QPushButton::clicked, this, &QDialog::accept);

    // The grid of previews over the same rows, and the buttons between the views.
    m_pictureGrid = new TPictureGridView(dm, m_grid, this);
    connect(m_pictureGrid, &TPictureGridView::detailsRequested, this, &TPicturesSummaryForm::DetailsClick);
    // Enter on a tile opens the preview window, as a double click on the preview image does.
    connect(m_pictureGrid, &TPictureGridView::previewRequested, this, &TPicturesSummaryForm::PreviewDoubleClick);
    m_views = new QStackedWidget(this);
    m_views->addWidget(m_grid);
    m_views->addWidget(m_pictureGrid);
    auto makeViewButton = [this](const QString& caption, QStyle::StandardPixmap icon, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setText(caption);
        b->setIcon(style()->standardIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setToolTip(tip);
        return b;
    };
    m_listButton = makeViewButton(QStringLiteral("List"), QStyle::SP_FileDialogDetailedView,
                                  QStringLiteral("Show the pictures as a list"));
    m_gridButton = makeViewButton(QStringLiteral("Grid"), QStyle::SP_FileDialogContentsView,
                                  QStringLiteral("Show the pictures as a grid of previews"));
    // A QButtonGroup is exclusive by default, so checking one view button unchecks the other.
    auto* viewButtons = new QButtonGroup(this);
    viewButtons->addButton(m_listButton);
    viewButtons->addButton(m_gridButton);
    connect(m_listButton, &QToolButton::clicked, this, [this] { setView(SummaryView::List); });
    connect(m_gridButton, &QToolButton::clicked, this, [this] { setView(SummaryView::Grid); });
    m_orderLabel = new QLabel(QStringLiteral("Order:"), this);
    m_order = new QComboBox(this);
    m_order->addItems({QStringLiteral("Description"), QStringLiteral("Date Taken")});
    m_orderLabel->setBuddy(m_order);
    // The same rule as the title star: index 1 only when the table is ordered by DateTaken alone.
    m_order->setCurrentIndex(m_dm.PictureInfoTable.indexFields() == QStringList{QStringLiteral("DateTaken")} ? 1 : 0);
    // activated fires only on the user's choice, not on TitleClick's setCurrentIndex, so the two
    // do not call each other in a loop.
    connect(m_order, &QComboBox::activated, this,
            [this](int index) { TitleClick(index == 1 ? kDateColumn : kDescriptionColumn); });
    auto* viewBar = new QHBoxLayout;
    viewBar->addWidget(m_listButton);
    viewBar->addWidget(m_gridButton);
    viewBar->addStretch(1);
    viewBar->addWidget(m_orderLabel);
    viewBar->addWidget(m_order);
    auto* left = new QVBoxLayout;
    left->addLayout(viewBar);
    left->addWidget(m_views, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(summary);
    right->addWidget(previewGroup);
    right->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(820, 560);

    // Both a move to another record and a change of data refresh the panel, and each refresh runs
    // the lookup query.
    connect(&dm.PictureInfoSource, &data::DataSource::recordChanged, this, &TPicturesSummaryForm::RefreshSummary);
    connect(&dm.PictureInfoSource, &data::DataSource::dataChanged, this, &TPicturesSummaryForm::RefreshSummary);
    new common::TSaveFormPosition(this, QStringLiteral("Picture Summary"));
    // A requested view takes precedence over the remembered one; remember is false so opening the
    // window does not overwrite the saved choice.
    setView(RequestedSummaryView().value_or(RememberedSummaryView()), false);
}

TPicturesSummaryForm::~TPicturesSummaryForm()
{
    // The picture table goes back to its usual order, also when the window
    // ends on an error.
    data::RunWithErrorDisplay([this] {
        data::Table& t = m_dm.PictureInfoTable;
        // The index is reset only when the table is open and not already ordered by
        // PictureDescription alone.
        if (t.active() && t.indexFields() != QStringList{QStringLiteral("PictureDescription")})
            t.setIndexName(QString::fromLatin1(kDescriptionIndex));
    });
}

QString TPicturesSummaryForm::summaryText(const QString& caption) const
{
    // A linear search by caption; an unknown caption gives an empty string.
    for (const auto& [c, box] : m_summary)
        if (c == caption)
            return box->text();
    return {};
}

void TPicturesSummaryForm::showEvent(QShowEvent* event)
{
    TCloseStepDialog::showEvent(event);
    // FormActivate runs on the first show only.
    if (!m_activated)
        FormActivate();
}

void TPicturesSummaryForm::FormActivate()
{
    m_activated = true;
    const security::TSecurityData& r = security::SecurityData();
    button(Button::Help)->setEnabled(common::HelpAvailable());
    button(Button::Insert)->setEnabled(r.CanAddPicture);
    button(Button::Delete)->setEnabled(r.CanDeletePicture);
    // Move needs both the permission and PictureMoveAvailable.
    button(Button::Move)->setEnabled(r.CanMoveLocations && PictureMoveAvailable());
    button(Button::Export)->setEnabled(r.CanExport);
    for (QWidget* w : m_modified)
        w->setVisible(r.CanViewModified);
    // The data module's find text is cleared before the table is refiltered.
    m_dm.FindText.clear();
    m_dm.PictureInfoTable.refilter();
    RefreshSummary();
    // The request is deferred, and the grid drops it while hidden.
    m_pictureGrid->scheduleRequest();
}

void TPicturesSummaryForm::setView(SummaryView view, bool remember)
{
    m_view = view;
    const bool grid = view == SummaryView::Grid;
    // The cast gives the ternary's two pointer types a common type.
    m_views->setCurrentWidget(grid ? static_cast<QWidget*>(m_pictureGrid) : m_grid);
    m_listButton->setChecked(!grid);
    m_gridButton->setChecked(grid);
    m_orderLabel->setVisible(grid);
    m_order->setVisible(grid);
    // The tiles are the previews; the list keeps its preview box.
    m_previewGroup->setVisible(!grid);
    if (remember)
        RememberSummaryView(view);
    if (grid) {
        const QModelIndex current = m_grid->currentIndex();
        // The grid's own currentChanged handler skipped scrolling while it was hidden, so it is
        // brought to the shared current row here.
        if (current.isValid())
            m_pictureGrid->scrollTo(m_grid->model()->index(current.row(), m_pictureGrid->modelColumn()));
        m_pictureGrid->scheduleRequest();
    }
    m_views->currentWidget()->setFocus();
    // RefreshSummary reads m_view, so it has to run after m_view is set; in the grid view it hides
    // the preview image.
    RefreshSummary();
}

qint64 TPicturesSummaryForm::currentId() const
{
    const data::Table& t = m_dm.PictureInfoTable;
    // -1 when the table is closed, or empty and not inserting; a row being inserted still reports
    // its PictureID field.
    if (!t.active() || (t.isEmpty() && t.state() != data::DataSet::State::Insert))
        return -1;
    return data::readInteger(t, data::fields::PictureID);
}

void TPicturesSummaryForm::RefreshSummary()
{
    const data::Table& t = m_dm.PictureInfoTable;
    const qint64 id = currentId();
    const LookedUp looked = lookUp(m_dm, id);
    for (const SummaryField& f : kSummaryFields) {
        QString text;
        const QString caption = QString::fromLatin1(f.caption);
        // With no current picture, captions with a field match none of the branches, and the
        // looked-up texts are empty, so every box is cleared.
        if (id >= 0 && f.field)
            text = common::fieldDisplayText(t.fieldType(QString::fromLatin1(f.field)),
                                            t.fieldValue(QString::fromLatin1(f.field)));
        else if (caption == u"Place:")
            text = looked.place;
        else if (caption == u"Rating:")
            text = looked.rating;
        else if (caption == u"Modified By:")
            text = looked.modifiedBy;
        // The box is found by caption, as summaryText finds it.
        for (auto& [c, box] : m_summary)
            if (c == caption)
                box->setText(text);
    }
    // A preview only for a picture said to have one whose file is there
    // (in the list: the grid's tiles show theirs).
    const bool shown = m_view == SummaryView::List && data::SystemInfo().ShowPreview && id >= 0
                       && data::readBool(t, data::fields::PreviewAvailable)
                       && common::FileExistsOnReadyDrive(PreviewPath(id));
    if (shown) {
        ShowPreviewInBox(m_dm, id, m_noPreview, m_image);
    } else {
        m_image->hide();
        m_noPreview->show();
    }
}

void TPicturesSummaryForm::PreviewDoubleClick()
{
    const qint64 id = currentId();
    if (id >= 0)
        OpenPreviewWindow(m_dm, id, this);
}

bool TPicturesSummaryForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_image && event->type() == QEvent::MouseButtonDblClick) {
        PreviewDoubleClick();
        // The double click is consumed so that the label does not handle it further.
        return true;
    }
    return TCloseStepDialog::eventFilter(watched, event);
}

void TPicturesSummaryForm::setTitles(int orderedColumn)
{
    // The trailing * marks the column the table is ordered by.
    m_grid->setColumns({
        {QStringLiteral("PictureID"), QStringLiteral("ID")},
        {QStringLiteral("DateTaken"),
         orderedColumn == kDateColumn ? QStringLiteral("Date Taken*") : QStringLiteral("Date Taken")},
        {QStringLiteral("PictureDescription"),
         orderedColumn == kDescriptionColumn ? QStringLiteral("Description*") : QStringLiteral("Description")},
    });
}

void TPicturesSummaryForm::TitleClick(int column)
{
    // A click on the ID column, or any other column, changes nothing.
    if (column != kDateColumn && column != kDescriptionColumn)
        return;
    // Setting the index reorders the rows; the titles and the combo box follow, so all three
    // agree.
    m_dm.PictureInfoTable.setIndexName(QString::fromLatin1(column == kDateColumn ? kDateIndex : kDescriptionIndex));
    setTitles(column);
    m_order->setCurrentIndex(column == kDateColumn ? 1 : 0);
}

void TPicturesSummaryForm::afterEditor()
{
    // The editor may have added, stepped to or deleted pictures: the grid
    // lists the rows again, on the editor's last picture.
    data::RunWithErrorDisplay([this] {
        if (m_dm.PictureInfoTable.active())
            m_dm.PictureInfoTable.refresh();
    });
    // Its preview may have been made again.
    m_pictureGrid->thumbnails().forget();
    // The thumbnails are forgotten first, so this request covers the tiles in view afresh.
    m_pictureGrid->scheduleRequest();
    RefreshSummary();
}

void TPicturesSummaryForm::DetailsClick()
{
    // Details needs a current picture; Insert does not.
    if (currentId() < 0)
        return;
    OpenPictureDetails(m_dm, this);
    afterEditor();
}

void TPicturesSummaryForm::InsertClick()
{
    // The enabled state comes from CanAddPicture in FormActivate, so a call that does not come
    // through the button still obeys it.
    if (!button(Button::Insert)->isEnabled())
        return;
    OpenNewPicture(m_dm, this);
    afterEditor();
}

void TPicturesSummaryForm::DeleteClick()
{
    const qint64 id = currentId();
    if (id < 0 || !button(Button::Delete)->isEnabled())
        return;
    // Declining the question leaves the table untouched.
    if (!common::askDestructive(QStringLiteral("Are you sure you want to delete this Picture?")))
        return;
    data::RunWithErrorDisplay([&] { DeletePicture(m_dm, id, false); });
    // The panel is refreshed for whatever row is current after the delete.
    RefreshSummary();
}

void TPicturesSummaryForm::FindClick()
{
    data::Table& t = m_dm.PictureInfoTable;
    {
        reference::TFindForm find(m_dm, t, this);
        common::showModal(find);
    }
    // The row the find left current is bookmarked, the find text cleared and the table refiltered;
    // the bookmark is restored only when it is not negative.
    const data::Table::Bookmark held = t.bookmark();
    m_dm.FindText.clear();
    t.refilter();
    if (held >= 0)
        t.gotoBookmark(held);
    RefreshSummary();
}

void TPicturesSummaryForm::MoveClick()
{
    const qint64 id = currentId();
    if (id < 0 || !button(Button::Move)->isEnabled())
        return;
    MovePicture(m_dm, id, this);
    RefreshSummary();
}

void TPicturesSummaryForm::ExportClick()
{
    if (!button(Button::Export)->isEnabled())
        return;
    reference::TExportForm form(this);
    for (const QString& spec : reference::SummaryExportSpecs())
        form.AddExportField(spec);
    if (common::showModal(form) != QDialog::Accepted)
        return;
    // Every choice made in the export form is passed through as it stands.
    reference::RunSummaryExport(m_dm, form.SelectList(), form.StartDate(), form.StopDate(), form.ExportFormat(),
                                form.DateFormat(), form.IncludeHeader(), form.ChosenSpecs(), form.FileName());
}

bool TPicturesSummaryForm::FormClose(int /*result*/)
{
    // Turns the table's filter off and always allows the dialog to close.
    m_dm.PictureInfoTable.setFiltered(false);
    return true;
}

void InstallPicturesSummary()
{
    // Each call builds a fresh dialog on the stack and runs it modally; its destructor restores
    // the table's order once showModal returns.
    setSummaryWindow([](data::TProgramDataForm& dm) {
        TPicturesSummaryForm form(dm);
        common::showModal(form);
    });
}

}  // namespace kv::pictures
