/*
 * The picture preview window, the copy dialog it opens, and the three openers that share one
 * window. A process-wide QPointer holds the most recently built preview window; openers reload and
 * raise it while it lives, or else build a standalone modal window or a non-blocking companion
 * that is deleted on close. LoadPicture fits the preview into PreviewWindowBox, then FormActivate
 * sizes the window and sets which buttons are enabled from the security data and the picture's
 * file location. TCopyPreviewForm collects a target directory, which it shares with the move/copy
 * form's remembered directory, and hands the copy to CopyPictureFileOut.
 */
#include "pictures/ui/form/PreviewForm.h"

#include "common/ui/BrowseForFolder.h"
#include "common/HelpGuide.h"
#include "common/MessageService.h"
#include "common/ui/ShowModal.h"
#include "common/ui/WindowPosition.h"
#include "data/CatalogueNames.h"
#include "data/FieldValue.h"
#include "data/ProgramDataForm.h"
#include "data/Query.h"
#include "pictures/PictureFileCopy.h"
#include "pictures/PreviewActions.h"
#include "security/SecurityData.h"
#include "storage/ui/MoveCopyForm.h"

#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace kv::pictures {

namespace {

// A function-local static gives every opener the same pointer; QPointer turns null once the window
// is destroyed, whether a companion deleted on close or a modal window leaving the stack, so a
// null read means no window is open.
QPointer<TPicturePreviewForm>& openPreview()
{
    static QPointer<TPicturePreviewForm> window;
    return window;
}

QString pictureDescription(data::TProgramDataForm& dm, qint64 pictureId)
{
    data::Query q(dm.KestrelviewDatabase());
    q.addLine(QStringLiteral("Select PictureDescription From \"PictureInfo.db\" Where PictureID = ")
              + QString::number(pictureId));
    q.open();
    // No matching row gives an empty description label rather than an error.
    return q.isEmpty() ? QString() : data::readText(q, data::fields::PictureDescription);
}

// An open window showing another picture takes the new one.
void reloadOpen(qint64 pictureId)
{
    // Callers check openPreview() first, so open is never null here; the picture is reloaded only
    // when the id differs, but the window is repainted either way.
    TPicturePreviewForm* open = openPreview();
    if (open->pictureId() != pictureId)
        open->LoadPicture(pictureId);
    open->update();
}

}  // namespace

TPicturePreviewForm::TPicturePreviewForm(data::TProgramDataForm& dm, bool standalone, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_standalone(standalone)
{
    setObjectName(QStringLiteral("PicturePreviewForm"));
    setWindowTitle(QStringLiteral("Picture Preview"));
    setProperty("helpContext", 7600);
    // The event filter lets a double-click on the image act as "Orginal" (see eventFilter).
    m_image = new QLabel(this);
    m_image->setAlignment(Qt::AlignCenter);
    m_image->installEventFilter(this);
    m_panel = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_panel);
    // In the order of Button.
    for (const char* caption : {"&Close", "Copy", "Orginal", "Copy File", "Help"}) {
        auto* b = new QPushButton(QString::fromLatin1(caption), m_panel);
        buttons->addWidget(b);
        m_buttons.push_back(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_image, 1);
    layout->addWidget(m_panel);
    connect(button(Button::Close), &QPushButton::clicked, this, &QDialog::accept);
    connect(button(Button::Copy), &QPushButton::clicked, this, &TPicturePreviewForm::CopyClick);
    connect(button(Button::Orginal), &QPushButton::clicked, this, &TPicturePreviewForm::OrginalClick);
    connect(button(Button::CopyFile), &QPushButton::clicked, this, &TPicturePreviewForm::CopyFileClick);
    new common::TSaveFormPosition(this, QStringLiteral("Picture Preview"));
    // Each new window replaces any earlier one as the shared open preview.
    openPreview() = this;
}

TPicturePreviewForm::~TPicturePreviewForm() = default;

TPicturePreviewForm* TPicturePreviewForm::openWindow() { return openPreview(); }

void TPicturePreviewForm::LoadPicture(qint64 pictureId)
{
    m_pictureId = pictureId;
    // m_shown is null when no preview could be made; then the minimum size falls back to the whole
    // box, e.g. box 640x480 and a fitted image of 640x360 give 640x360, no image gives 640x480.
    const QSize box = PreviewWindowBox();
    m_shown = PreviewWindowImage(pictureId, box);
    m_image->setPixmap(QPixmap::fromImage(m_shown));
    // The image area is as large as the fitted picture: no empty margin
    // around it beyond what the buttons' width needs, shared on both sides.
    m_image->setMinimumSize(m_shown.isNull() ? box : m_shown.size());
    // Run again so the size and button states follow the newly loaded picture, not only on show.
    FormActivate();
}

void TPicturePreviewForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TPicturePreviewForm::FormActivate()
{
    const QSize picture = m_shown.isNull() ? PreviewWindowBox() : m_shown.size();
    // Width is the larger of picture and button row, height their sum: a 300x400 picture under a
    // 420x40 button row gives a 420x440 window.
    resize(std::max(picture.width(), m_panel->sizeHint().width()), picture.height() + m_panel->sizeHint().height());
    const security::TSecurityData& r = security::SecurityData();
    // "Orginal" needs a standalone window and a non-empty file name; "Copy File" needs that and
    // copy permission, while a companion also loses Close and Help.
    const bool original = m_standalone && !ReadPictureFileLocation(m_dm, m_pictureId).fileName.isEmpty();
    button(Button::Orginal)->setEnabled(original);
    button(Button::Copy)->setEnabled(r.CanCopyPictures);
    button(Button::CopyFile)->setEnabled(r.CanCopyPictures && original);
    button(Button::Close)->setEnabled(m_standalone);
    button(Button::Help)->setEnabled(m_standalone && common::HelpAvailable());
}

bool TPicturePreviewForm::eventFilter(QObject* watched, QEvent* event)
{
    // The double-click is consumed only when "Orginal" is enabled; otherwise it passes on to
    // QDialog.
    if (watched == m_image && event->type() == QEvent::MouseButtonDblClick && button(Button::Orginal)->isEnabled()) {
        OrginalClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TPicturePreviewForm::CopyClick()
{
    // Without a preview image the clipboard is left unchanged.
    if (!m_shown.isNull())
        QGuiApplication::clipboard()->setImage(m_shown);
}

void TPicturePreviewForm::OrginalClick()
{
    // m_pictureId is -1 until LoadPicture runs, so nothing is opened before then.
    if (m_pictureId >= 0)
        OpenOriginalFile(m_dm, m_pictureId);
}

void TPicturePreviewForm::CopyFileClick()
{
    TCopyPreviewForm form(m_dm, m_pictureId, this);
    // The message appears only when the dialog was accepted and the copy reported success.
    if (common::showModal(form) == QDialog::Accepted && form.copied())
        common::showInformation(QStringLiteral("Orginal file copied to selected location."));
}

// --- Copy Preview ---

namespace {
// "Maximum Image Size (Pixels):" bounds and first value.
constexpr int kSmallestCopySide = 16;
// Bounds of the size spin box, which starts disabled and is enabled only while "Resize Image" is
// checked.
constexpr int kLargestCopySide = 16384;
constexpr int kFirstCopySide = 640;
}  // namespace

TCopyPreviewForm::TCopyPreviewForm(data::TProgramDataForm& dm, qint64 pictureId, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_pictureId(pictureId)
{
    setObjectName(QStringLiteral("CopyPreviewForm"));
    setWindowTitle(QStringLiteral("Copy Preview"));
    setProperty("helpContext", 910);
    auto* fields = new QFormLayout;
    auto* id = new QLabel(QString::number(pictureId), this);
    id->setObjectName(QStringLiteral("PictureIdLabel"));
    fields->addRow(QStringLiteral("Picture ID:"), id);
    auto* description = new QLabel(pictureDescription(dm, pictureId), this);
    description->setObjectName(QStringLiteral("DescriptionLabel"));
    fields->addRow(QStringLiteral("Description: "), description);
    m_copyTo = new QLineEdit(storage::TMoveCopyForm::rememberedCopyDirectory(), this);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    auto* copyToRow = new QHBoxLayout;
    copyToRow->addWidget(m_copyTo);
    copyToRow->addWidget(browse);
    fields->addRow(QStringLiteral("Copy To:"), copyToRow);
    m_rotate = new QCheckBox(QStringLiteral("Rotate Image"), this);
    fields->addRow(m_rotate);
    m_resize = new QCheckBox(QStringLiteral("Resize Image"), this);
    fields->addRow(m_resize);
    m_maximum = new QSpinBox(this);
    m_maximum->setRange(kSmallestCopySide, kLargestCopySide);
    m_maximum->setValue(kFirstCopySide);
    m_maximum->setEnabled(false);
    fields->addRow(QStringLiteral("Maximum Image Size (Pixels):"), m_maximum);
    auto* copy = new QPushButton(QStringLiteral("Copy"), this);
    copy->setDefault(true);
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    help->setEnabled(common::HelpAvailable());
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {copy, help, cancel})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    connect(m_resize, &QCheckBox::toggled, m_maximum, &QWidget::setEnabled);
    connect(browse, &QPushButton::clicked, this, &TCopyPreviewForm::BrowseClick);
    connect(copy, &QPushButton::clicked, this, &TCopyPreviewForm::CopyClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    new common::TSaveFormPosition(this, QStringLiteral("Copy Preview"));
}

// Writing the text back on every close, Cancel included, makes the next copy dialog start from
// whatever was last typed.
TCopyPreviewForm::~TCopyPreviewForm() { storage::TMoveCopyForm::rememberedCopyDirectory() = m_copyTo->text(); }

void TCopyPreviewForm::BrowseClick()
{
    // An empty result (the folder dialog dismissed) leaves the typed directory as it was.
    if (const std::optional<QString> chosen = common::BrowseForFolder(this, QStringLiteral("Copy To:"),
                                                                      m_copyTo->text()))
        m_copyTo->setText(*chosen);
}

void TCopyPreviewForm::CopyClick()
{
    // A blank or whitespace-only directory shows an error and keeps the dialog open.
    if (m_copyTo->text().trimmed().isEmpty()) {
        common::showError(QStringLiteral("Error: Please enter a location to copy the file to: "));
        return;
    }
    m_copied = CopyPictureFileOut(m_dm, m_pictureId, m_copyTo->text().trimmed(), m_rotate->isChecked(),
                                  m_resize->isChecked(), m_maximum->value());
    // The dialog is accepted even when the copy failed; callers read copied() to tell the cases
    // apart.
    accept();
}

// --- Openers ---

void OpenPreviewWindow(data::TProgramDataForm& dm, qint64 pictureId, QWidget* owner)
{
    // PreviewWindowAllowed gates both openers, so neither opens a window it refuses.
    if (!PreviewWindowAllowed(dm, pictureId))
        return;
    if (openPreview()) {
        reloadOpen(pictureId);
        openPreview()->raise();
        openPreview()->activateWindow();
        return;
    }
    // Standalone and on the stack: the shared pointer turns null once showModal returns and the
    // form is destroyed.
    TPicturePreviewForm form(dm, true, owner);
    form.LoadPicture(pictureId);
    common::showModal(form);
}

void ShowPreviewCompanion(data::TProgramDataForm& dm, QWidget* owner, qint64 pictureId)
{
    if (!PreviewWindowAllowed(dm, pictureId))
        return;
    if (openPreview()) {
        reloadOpen(pictureId);
    } else {
        // Parented to owner and deleted on close, so the shared pointer clears when the companion
        // is closed.
        auto* window = new TPicturePreviewForm(dm, false, owner);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->LoadPicture(pictureId);
    }
    TPicturePreviewForm* window = openPreview();
    // Changing window flags hides a widget in Qt, so show() follows; the flag is set on a reused
    // window too.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    window->show();
    window->raise();
}

void RefreshPreviewWindow()
{
    // Reloading the same id rebuilds the shown image from the picture's current preview.
    if (TPicturePreviewForm* open = openPreview())
        open->LoadPicture(open->pictureId());
}

}  // namespace kv::pictures
