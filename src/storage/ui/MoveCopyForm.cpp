/*
 * One dialog serves four actions on the pictures in the current search result: move them to a
 * storage location, copy their files to a directory, add them to an album, or delete them. kModes,
 * indexed by the mode number, supplies the title, help context, caption, button text and
 * missing-target error. setMode shows the widgets that mode needs and points the shared lookup at
 * locations or albums. ActionClick checks the target, runs the matching picture action behind a
 * progress window, reports, then closes the dialog. Move mode detaches the storage location table
 * from its master, and leaving Move or destroying the dialog reattaches it; the Copy directory is
 * kept across dialogs in a static.
 */
#include "storage/ui/MoveCopyForm.h"

#include "common/ui/BrowseForFolder.h"
#include "common/ui/DataControls.h"
#include "common/FileOperations.h"
#include "common/MessageService.h"
#include "common/ui/ShowModal.h"
#include "common/ui/StatusWindows.h"
#include "common/ui/WindowPosition.h"
#include "data/CatalogueNames.h"
#include "data/ProgramDataForm.h"
#include "reference/editors/ui/PickProtocol.h"
#include "storage/PictureActions.h"
#include "storage/ui/ProgressWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace kv::storage {

namespace {

using reference::EditorKind;

// What each mode shows and says.
struct ModeDef {
    const char* title;
    int helpContext;
    const char* caption;  // nullptr: no caption line and no target
    const char* action;
    const char* emptyTarget;  // the error when the target is not filled in
};

const ModeDef kModes[] = {
    {.title = "Move",
     .helpContext = 906,
     .caption = "Move To Location:",
     .action = "Move",
     .emptyTarget = "Error: Please Make Sure at least The Move To Location or the Move To Logical Is Filled Out!"},
    {.title = "Copy",
     .helpContext = 907,
     .caption = "Copy To Location:",
     .action = "Copy",
     .emptyTarget = "Error: Please Make Sure the Copy To Location Is Filled Out"},
    {.title = "Add Album",
     .helpContext = 908,
     .caption = "Select Album To Add:",
     .action = "Add",
     .emptyTarget = "Error: Please Select An Album To Add To The Selected Pictures!"},
    {.title = "Delete Pictures", .helpContext = 909, .caption = nullptr, .action = "Delete", .emptyTarget = nullptr},
};

}  // namespace

// A function-local static keeps the last Copy directory for the life of the process: the
// constructor prefills the field from it, and the destructor stores it back when the dialog is in
// Copy mode.
QString& TMoveCopyForm::rememberedCopyDirectory()
{
    static QString directory;
    return directory;
}

TMoveCopyForm::TMoveCopyForm(data::TProgramDataForm& dm, QWidget* owner)
    : QDialog(owner)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("MoveCopyForm"));
    m_position = new common::TSaveFormPosition(this, QStringLiteral("MoveCopy"));
    m_caption = new QLabel(this);
    m_directory = new QLineEdit(rememberedCopyDirectory(), this);
    m_browse = new QPushButton(QStringLiteral("..."), this);
    m_lookup = new common::DBLookupComboBox(this);
    m_pick = new QPushButton(QStringLiteral("..."), this);
    m_rotate = new QCheckBox(QStringLiteral("Rotate Images"), this);
    m_resize = new QCheckBox(QStringLiteral("Resize Image"), this);
    m_largestSideLabel = new QLabel(QStringLiteral("Maximum Image Size (Pixels):"), this);
    m_largestSide = new QSpinBox(this);
    // The spin box stays disabled until "Resize Image" is ticked, through the toggled connection
    // made below.
    m_largestSide->setRange(1, 100000);
    m_largestSide->setValue(640);
    m_largestSide->setEnabled(false);
    m_moveFiles = new QCheckBox(QStringLiteral("Move Files To: "), this);
    m_deleteOriginals = new QCheckBox(QStringLiteral("Delete Original Pictures"), this);
    m_count = new QLabel(this);
    m_action = new QPushButton(this);
    m_action->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_help = new QPushButton(QStringLiteral("Help"), this);

    auto* target = new QHBoxLayout;
    target->addWidget(m_directory, 1);
    target->addWidget(m_browse);
    target->addWidget(m_lookup, 1);
    target->addWidget(m_pick);
    auto* size = new QHBoxLayout;
    size->addWidget(m_resize);
    size->addWidget(m_largestSideLabel);
    size->addWidget(m_largestSide);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_count, 1);
    for (QPushButton* b : {m_action, m_help, m_cancel})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    layout->addLayout(target);
    layout->addWidget(m_rotate);
    layout->addLayout(size);
    layout->addWidget(m_moveFiles);
    layout->addWidget(m_deleteOriginals);
    layout->addLayout(buttons);

    connect(m_resize, &QCheckBox::toggled, m_largestSide, &QWidget::setEnabled);
    connect(m_action, &QPushButton::clicked, this, &TMoveCopyForm::ActionClick);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_browse, &QPushButton::clicked, this, &TMoveCopyForm::BrowseClick);
    connect(m_pick, &QPushButton::clicked, this, &TMoveCopyForm::PickClick);
    // Choosing a location in the lookup refreshes the Move Files box for that location's
    // directory.
    connect(m_lookup, &QComboBox::activated, this, [this] { readMoveTarget(); });
    // Builds the Copy layout first; RunMoveCopyForm then calls setMode again with the requested
    // mode.
    setMode(Copy);
}

TMoveCopyForm::~TMoveCopyForm()
{
    // The destructor finishes the shared state: Copy saves the directory for the next dialog, and
    // Move reattaches the master link that setMode detached.
    if (m_mode == Copy)
        rememberedCopyDirectory() = m_directory->text();
    if (m_mode == Move)
        m_dm.StorageLocationTable.attachMaster();
}

void TMoveCopyForm::setMode(int mode)
{
    // Reattaches before switching so that only Move mode ever holds the table detached.
    if (m_mode == Move && mode != Move)
        m_dm.StorageLocationTable.attachMaster();
    // Clamping keeps the index inside kModes' four entries: a mode of 7 becomes 3 (Delete) and -1
    // becomes 0.
    m_mode = std::clamp(mode, 0, 3);
    const ModeDef& def = kModes[m_mode];
    setWindowTitle(QString::fromLatin1(def.title));
    setProperty("helpContext", def.helpContext);
    m_caption->setVisible(def.caption != nullptr);
    m_caption->setText(def.caption ? QString::fromLatin1(def.caption) : QString());
    m_action->setText(QString::fromLatin1(def.action));
    // Copy alone uses the directory and image options; Move and Add Album share one lookup and its
    // pick button.
    const bool copy = m_mode == Copy, lookup = m_mode == Move || m_mode == AddAlbum;
    for (QWidget* w : {static_cast<QWidget*>(m_directory), static_cast<QWidget*>(m_browse),
                       static_cast<QWidget*>(m_rotate), static_cast<QWidget*>(m_resize),
                       static_cast<QWidget*>(m_largestSideLabel), static_cast<QWidget*>(m_largestSide)})
        w->setVisible(copy);
    m_lookup->setVisible(lookup);
    m_pick->setVisible(lookup);
    m_moveFiles->setVisible(m_mode == Move);
    m_deleteOriginals->setVisible(m_mode == Delete);
    if (m_mode == Move) {
        // Every location is offered, whatever media type is current.
        m_dm.StorageLocationTable.detachMaster();
        m_lookup->setListSource(&m_dm.StorageLocationSource);
        m_lookup->setKeyField(QStringLiteral("StorageLocationID"));
        m_lookup->setListField(QStringLiteral("StorageLocationDescriptio"));
    } else if (m_mode == AddAlbum) {
        m_lookup->setListSource(&m_dm.AlbumSource);
        m_lookup->setKeyField(QStringLiteral("AlbumID"));
        m_lookup->setListField(QStringLiteral("AlbumDescription"));
    }
    // The count shown is the size of the search result that the action will process.
    m_count->setText(PictureCountText(m_dm.SearchResult.size()));
    readMoveTarget();
}

// Resolves the chosen location's Directory field; locate moves the location table's cursor. The
// Move Files box always shows that path, but it is ticked and enabled only for a non-empty,
// absolute, existing directory. A relative "pics" or a missing folder leaves it unticked and
// disabled.
void TMoveCopyForm::readMoveTarget()
{
    if (m_mode != Move)
        return;
    QString directory;
    const QVariant key = m_lookup->keyValue();
    if (key.isValid() && m_dm.StorageLocationTable.locate(data::fields::StorageLocationID, key))
        directory = data::readText(m_dm.StorageLocationTable, data::fields::Directory);
    const bool exists = !directory.isEmpty() && !QDir::isRelativePath(directory) && QFileInfo(directory).isDir();
    m_moveFiles->setText(QStringLiteral("Move Files To: ") + directory);
    m_moveFiles->setChecked(exists);
    m_moveFiles->setEnabled(exists);
}

void TMoveCopyForm::BrowseClick()
{
    // A cancelled browse returns no value and leaves the field unchanged.
    if (const auto chosen = common::BrowseForFolder(this, QStringLiteral("Browse For Folder"), m_directory->text()))
        m_directory->setText(*chosen);
}

void TMoveCopyForm::PickClick()
{
    // Opens the picker for the current mode's list and writes the choice into the lookup; Copy and
    // Delete have no lookup, so nothing happens for them.
    if (m_mode == Move)
        reference::PickIntoLookup(m_dm, EditorKind::StorageLocation, *m_lookup, true,
                                  QStringLiteral("Do you want to use %s% for the Storage Location?"), this);
    else if (m_mode == AddAlbum)
        reference::PickIntoLookup(m_dm, EditorKind::Album, *m_lookup, true,
                                  QStringLiteral("Do you want to use %s% for the Album?"), this);
    // The pick may have changed the key, so the move target is read again.
    readMoveTarget();
}

void TMoveCopyForm::ActionClick()
{
    const ModeDef& def = kModes[m_mode];
    const QVariant key = m_lookup->keyValue();
    // A whitespace-only directory counts as missing. Delete never has a missing target, so its
    // null emptyTarget is never shown.
    const bool targetMissing = (m_mode == Copy && m_directory->text().trimmed().isEmpty())
                               || ((m_mode == Move || m_mode == AddAlbum) && !key.isValid());
    if (targetMissing) {
        common::showError(QString::fromLatin1(def.emptyTarget));
        return;
    }
    const data::IdList& ids = m_dm.SearchResult;
    ActionReport report;
    switch (m_mode) {
    case Copy: {
        // The trimmed directory, with a trailing backslash, is written back to the field, so the
        // copy and the remembered directory both use that form.
        m_directory->setText(common::AddTrailingBackslash(m_directory->text().trimmed()));
        // Each gauge lives only inside its case block, so the progress window is gone before
        // ReportActionDone runs.
        ProcessWindowProgress gauge(QStringLiteral("Please Wait Copying Pictures To Selected Location"), this, true);
        report = CopyFoundPictures(m_dm, ids, m_directory->text(), m_rotate->isChecked(), m_resize->isChecked(),
                                   m_largestSide->value(), &gauge);
        break;
    }
    case Move: {
        // Reads the location's directory again just before the move, so the Move Files state
        // passed below matches the directory as it is now.
        readMoveTarget();
        ProcessWindowProgress gauge(QStringLiteral("Please Wait Moving Pictures To Selected Location"), this, true);
        report = MoveFoundPictures(m_dm, ids, key.toLongLong(), m_moveFiles->isChecked(), &gauge);
        break;
    }
    case AddAlbum: {
        ProcessWindowProgress gauge(QStringLiteral("Please Wait Adding Pictures To The Album"), this, true);
        report = AddFoundPicturesToAlbum(m_dm, ids, key.toLongLong(), &gauge);
        break;
    }
    default: {
        ProcessWindowProgress gauge(QStringLiteral("Please Wait Deleting Pictures"), this, true);
        report = DeleteFoundPictures(m_dm, ids, m_deleteOriginals->isChecked(), &gauge);
        break;
    }
    }
    // Any stopped picture makes the dialog end as rejected, even though the other pictures were
    // processed.
    ReportActionDone(report);
    // A stopped action ends as a cancelled one.
    if (report.stopped > 0)
        reject();
    else
        accept();
}

// Returns the modal result. The form is destroyed on return, which runs the destructor's directory
// saving or master reattaching.
int RunMoveCopyForm(data::TProgramDataForm& dm, int mode, QWidget* owner)
{
    TMoveCopyForm form(dm, owner);
    form.setMode(mode);
    return common::showModal(form);
}

}  // namespace kv::storage
