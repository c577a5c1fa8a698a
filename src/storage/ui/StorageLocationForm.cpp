/*
 * Builds the storage location editor on top of the reference editor. Bound boxes go into the
 * base's field layout, and Move and Scan go into its button column. applyFieldRules does the main
 * work: it runs on construction, activation, insert, record changes while visible, and media type
 * choices. From the rights and the media type's open fields it sets each field read-only or not
 * and shows or hides its row. m_applying and m_closing keep it from running re-entrantly or while
 * the window closes. The scan action is one function for the whole program, set through
 * setScanWindow.
 */
#include "storage/ui/StorageLocationForm.h"

#include "common/ui/BrowseForFolder.h"
#include "common/ui/ControlLocking.h"
#include "common/ui/DataControls.h"
#include "common/MessageService.h"
#include "common/ui/StatusWindows.h"
#include "data/CatalogueNames.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "reference/editors/ui/PickProtocol.h"
#include "security/SecurityData.h"
#include "storage/LocationMove.h"
#include "storage/ui/ProgressWindow.h"
#include "storage/MediaTypeFlags.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

#include <memory>
#include <optional>

namespace kv::storage {

namespace {

ScanWindow& scanWindow()
{
    // A function-local static, shared by every form. It stays empty until setScanWindow installs a
    // function, and while empty Scan stays disabled.
    static ScanWindow window;
    return window;
}

bool editing(const data::Table& t)
{
    // Insert counts as editing, so a new unsaved row is treated as a row to work on.
    return t.state() == data::DataSet::State::Edit || t.state() == data::DataSet::State::Insert;
}

common::DBEdit* boundEdit(QWidget* parent, data::DataSource* source, const char* field)
{
    auto* e = new common::DBEdit(parent);
    e->setDataSource(source);
    e->setDataField(QString::fromLatin1(field));
    return e;
}

QPushButton* browseButton(QWidget* parent)
{
    auto* b = new QPushButton(QStringLiteral("..."), parent);
    b->setFixedWidth(32);
    return b;
}

QHBoxLayout* withButton(QWidget* field, QPushButton* button)
{
    auto* row = new QHBoxLayout;
    row->addWidget(field, 1);
    row->addWidget(button);
    return row;
}

}  // namespace

ScanWindow setScanWindow(ScanWindow window)
{
    // The old function is moved out before the new one is stored, so the caller can put it back
    // later; passing an empty function disables Scan again.
    ScanWindow previous = std::move(scanWindow());
    scanWindow() = std::move(window);
    return previous;
}

TStorageLocationForm::TStorageLocationForm(data::TProgramDataForm& dm, QWidget* parent)
    : TReferenceEditor(reference::editorFamily(reference::EditorKind::StorageLocation), dm, parent)
{
    data::DataSource* source = dataSource();
    QWidget* group = fieldsLayout()->parentWidget();
    m_mediaType = new common::DBLookupComboBox(group);
    m_mediaType->setListSource(&dm.MeditaTypeSource);
    m_mediaType->setKeyField(QStringLiteral("MediaTypeID"));
    m_mediaType->setListField(QStringLiteral("MediaTypeDescription"));
    m_mediaType->setDataSource(source);
    m_mediaType->setDataField(QStringLiteral("MediaType"));
    m_mediaType->installEventFilter(this);
    m_mediaTypeButton = browseButton(group);
    m_directory = boundEdit(group, source, "Directory");
    m_directoryButton = browseButton(group);
    m_discLabel = boundEdit(group, source, "DiscLabel");
    m_tray = boundEdit(group, source, "Tray");
    m_book = boundEdit(group, source, "Book");
    m_shelve = boundEdit(group, source, "Shelve");
    m_whereStored = boundEdit(group, source, "LocaitonWhereStored");
    // After the description: the media type and the location fields.
    int row = 2;
    fieldsLayout()->insertRow(row++, QStringLiteral("Media Type:"), withButton(m_mediaType, m_mediaTypeButton));
    // The directory row holds a layout rather than the edit itself, so it is kept for fieldRow to
    // find the row again.
    m_directoryRow = withButton(m_directory, m_directoryButton);
    fieldsLayout()->insertRow(row++, QStringLiteral("Directory:"), m_directoryRow);
    fieldsLayout()->insertRow(row++, QStringLiteral("Disc Label:"), m_discLabel);
    fieldsLayout()->insertRow(row++, QStringLiteral("Tray:"), m_tray);
    fieldsLayout()->insertRow(row++, QStringLiteral("Book:"), m_book);
    fieldsLayout()->insertRow(row++, QStringLiteral("Shelve"), m_shelve);
    fieldsLayout()->insertRow(row++, QStringLiteral("Location Where Stored:"), m_whereStored);

    // Save, Insert, Delete, Find, Move, Export, Scan, Help, Close.
    m_move = new QPushButton(QStringLiteral("Move"), this);
    m_scan = new QPushButton(QStringLiteral("Scan"), this);
    // Move goes in first, which shifts the later buttons. Scan's index 6 then lands just after
    // Export.
    buttonColumn()->insertWidget(4, m_move);
    buttonColumn()->insertWidget(6, m_scan);

    connect(m_mediaTypeButton, &QPushButton::clicked, this, &TStorageLocationForm::MediaTypeBtnClick);
    connect(m_directoryButton, &QPushButton::clicked, this, &TStorageLocationForm::DirectoryBtnClick);
    connect(m_move, &QPushButton::clicked, this, &TStorageLocationForm::MoveBtnClick);
    connect(m_scan, &QPushButton::clicked, this, &TStorageLocationForm::ScanBtnClick);
    // The list closing on a choice, or the box being left, applies the
    // chosen media type's rules at once.
    connect(m_mediaType, &QComboBox::activated, this, &TStorageLocationForm::mediaTypeChosen);
    // Every record move resets the remembered media type, so moving to another location never
    // counts as a change. The rules apply only while the window is visible; FormActivate covers
    // the first showing.
    if (source)
        connect(source, &data::DataSource::recordChanged, this, [this] {
            rememberMediaType();
            if (isVisible())
                applyFieldRules(false);
        });
    resize(780, 520);
    // Runs once here too, since no record change may come before the first rules are needed.
    rememberMediaType();
    applyFieldRules(false);
}

void TStorageLocationForm::rememberMediaType()
{
    // With no row the remembered value is null, which mediaTypeChosen reads as -1.
    m_rememberedMediaType = hasRow() ? table().fieldValue(data::fields::MediaType) : QVariant();
}

void TStorageLocationForm::mediaTypeChosen()
{
    if (m_applying || m_closing || !table().active())
        return;
    const QVariant now = hasRow() ? table().fieldValue(data::fields::MediaType) : QVariant();
    // Null reads as -1. Remembered null and now 3 gives -1 against 3, a change that clears closed
    // fields. Picking the same type again clears nothing.
    const bool changed = data::valueInteger(now, -1) != data::valueInteger(m_rememberedMediaType, -1);
    applyFieldRules(changed);
    // Stored after the rules ran, so the next choice is compared with this one.
    m_rememberedMediaType = now;
}

int TStorageLocationForm::fieldRow(QWidget* field) const
{
    int row = -1;
    QFormLayout::ItemRole role{};
    // The directory's row holds the layout with the browse button, so it is found through that
    // layout rather than the edit widget.
    if (field == m_directory)
        fieldsLayout()->getLayoutPosition(m_directoryRow, &row, &role);
    else
        fieldsLayout()->getWidgetPosition(field, &row, &role);
    return row;
}

bool TStorageLocationForm::fieldRowShown(QWidget* field) const
{
    const int row = fieldRow(field);
    return row >= 0 && fieldsLayout()->isRowVisible(row);
}

// An empty table still has a row to work on while an insert is in progress.
bool TStorageLocationForm::hasRow() const { return editing(table()) || !table().isEmpty(); }

bool TStorageLocationForm::eventFilter(QObject* watched, QEvent* event)
{
    // Losing focus also applies the media type, covering a change made without the list closing on
    // a choice.
    if (watched == m_mediaType && event->type() == QEvent::FocusOut)
        mediaTypeChosen();
    return TReferenceEditor::eventFilter(watched, event);
}

void TStorageLocationForm::FormActivate()
{
    TReferenceEditor::FormActivate();
    applyFieldRules(false);
}

void TStorageLocationForm::applyFieldRules(bool clear)
{
    // m_applying stops re-entry while setFieldValue below may set off recordChanged. m_closing
    // keeps the rows untouched while the window closes.
    if (m_applying || m_closing || !table().active())
        return;
    m_applying = true;
    const security::TSecurityData& r = security::SecurityData();
    // Without either right every field is read-only, but rows are still shown or hidden by the
    // media type.
    const bool change = r.CanAddStorageLoc || r.CanEditStorageLoc;
    // Without a media type (or one that no longer exists) nothing is closed.
    std::optional<OpenFields> rules;
    if (hasRow())
        rules = LocationFieldRules(*dataModule().KestrelviewDatabase(), table().fieldValue(data::fields::MediaType));
    const OpenFields open = rules.value_or(OpenFields{});
    const struct {
        QWidget* control;
        bool open;
        const char* field;  // cleared when closed; nullptr: never closed by the type
    } fields[] = {
        {m_mediaType, true, nullptr},
        {m_directory, open.directory, "Directory"},
        {m_discLabel, open.discLabel, "DiscLabel"},
        {m_tray, open.tray, "Tray"},
        {m_book, open.book, "Book"},
        {m_shelve, true, nullptr},
        {m_whereStored, true, nullptr},
    };
    for (const auto& f : fields) {
        // A field can be edited only when the user may change locations and the media type opens
        // it. A closed field's row is hidden as well; the always-open rows stay shown, though they
        // may be read-only.
        common::SetEditReadOnly(f.control, !(change && f.open));
        if (const int row = fieldRow(f.control); row >= 0)
            fieldsLayout()->setRowVisible(row, f.open);
    }
    const bool directoryOpen = change && open.directory;
    m_directoryButton->setEnabled(directoryOpen);
    m_move->setEnabled(directoryOpen && r.CanMoveLocations);
    // Scan also needs an installed scan window, which converting the std::function to bool tests.
    m_scan->setEnabled(directoryOpen && r.CanAddPicture && static_cast<bool>(scanWindow()));
    // Nothing is cleared without real rules, so a missing media type empties nothing. Each closed
    // field that holds a value is emptied, putting the table into edit first if it is not already;
    // a field whose edit fails is skipped.
    if (clear && change && rules) {
        data::Table& t = table();
        for (const auto& f : fields)
            if (f.field && !f.open && !t.isNull(QString::fromLatin1(f.field)) && (editing(t) || t.edit()))
                t.setFieldValue(QString::fromLatin1(f.field), QVariant());
    }
    m_applying = false;
}

void TStorageLocationForm::InsertBtnClick()
{
    // The base may not leave the table in Insert, so the rules follow only when it does.
    TReferenceEditor::InsertBtnClick();
    if (table().state() != data::DataSet::State::Insert)
        return;
    // The new row's media type becomes the remembered one, so the first choice afterwards is
    // compared against it.
    rememberMediaType();
    applyFieldRules(false);
    m_mediaType->setFocus();
}

void TStorageLocationForm::MediaTypeBtnClick()
{
    const security::TSecurityData& r = security::SecurityData();
    // The pick may write into the field only when the user may change locations and there is a
    // row. mediaTypeChosen then compares the result with the remembered type.
    reference::PickIntoField(dataModule(), reference::EditorKind::MediaType, table(), QStringLiteral("MediaType"),
                             (r.CanAddStorageLoc || r.CanEditStorageLoc) && hasRow(),
                             QStringLiteral("Do you want to use %s% for the Storage Location?"), this);
    mediaTypeChosen();
}

void TStorageLocationForm::DirectoryBtnClick()
{
    if (!hasRow())
        return;
    // Starts from the current directory text. A cancelled browse or a failed edit leaves the field
    // as it was.
    const std::optional<QString> chosen = common::BrowseForFolder(this, QStringLiteral("Storage Location"),
                                                                  data::readText(table(), data::fields::Directory));
    if (chosen && table().edit())
        table().setFieldValue(data::fields::Directory, *chosen);
}

void TStorageLocationForm::MoveBtnClick()
{
    // A pending edit that does not resolve, or no row, stops the move before any folder is asked
    // for.
    if (!resolvePendingEdit() || !hasRow())
        return;
    const std::optional<QString> chosen = common::BrowseForFolder(this, QStringLiteral("New File Location Storage."),
                                                                  data::readText(table(), data::fields::Directory));
    if (!chosen)
        return;
    // The window rests while the files move; the "Please Wait" window keeps
    // being painted.
    setEnabled(false);
    // The guard enables the window again on every way out, including an exception thrown by
    // MoveLocationFiles.
    struct Enable {
        QWidget* w;
        ~Enable() { w->setEnabled(true); }
    } enableAgain{this};
    // All or nothing: the move cannot stop half way.
    ProcessWindowProgress progress(QStringLiteral("Please Wait Moving Pictures To Selected Location"), this, false);
    MoveLocationFiles(dataModule(), *chosen, &progress);
}

void TStorageLocationForm::ScanBtnClick()
{
    if (!scanWindow() || !resolvePendingEdit() || !hasRow())
        return;
    if (!common::askQuestion(QStringLiteral("Are you Sure You Want To Scan For New Pictures?")))
        return;
    // The scan window gets the current row's location ID and media type as integers. An empty
    // returned text is replaced by the standard completion message.
    const QString done = scanWindow()(this, data::readInteger(table(), data::fields::StorageLocationID),
                                      data::readInteger(table(), data::fields::MediaType));
    common::showInformation(done.isEmpty() ? QStringLiteral("Scan for pictures compleated") : done);
}

bool TStorageLocationForm::FormClose(int result)
{
    // The row that becomes current when an edit is cancelled is not changed
    // on the way out.
    m_closing = true;
    const bool closes = TReferenceEditor::FormClose(result);
    // If the base refuses to close, m_closing goes back to false so the rules apply again while
    // the window stays open.
    m_closing = closes;
    return closes;
}

}  // namespace kv::storage
