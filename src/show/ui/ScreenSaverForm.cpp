/*
 * A dialog that collects a target folder, a screen-saver group name and two preview choices, then
 * hands them to CreateScreenSaverGroup to copy the pictures of SearchResult. The settings are read
 * once in the constructor from the store made by NewScreenSaverStore, and are used both to check
 * the options and to create the group. A status window counts the copying. On success the form
 * keeps the command that shows the new group, and RunScreenSaverExport offers to start it once the
 * dialog has closed with Create.
 */
#include "show/ui/ScreenSaverForm.h"

#include "common/ui/BrowseForFolder.h"
#include "common/HelpGuide.h"
#include "common/ui/TextFit.h"
#include "common/MessageService.h"
#include "common/ui/ShowModal.h"
#include "common/ui/StatusWindows.h"
#include "common/ui/WindowPosition.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace kv::show {

namespace {

constexpr int kHelpContext = 9750;
const QString kCopyingText = QStringLiteral("Please Wait Copying Pictures To Selected Location");

}  // namespace

TScreenSaverForm::TScreenSaverForm(data::TProgramDataForm& dm, QWidget* owner)
    : QDialog(owner)
    , m_dm(dm)
    , m_store(NewScreenSaverStore())
{
    setObjectName(QStringLiteral("ScreenSaverForm"));
    setWindowTitle(QStringLiteral("Screen Saver Slide Show"));
    setProperty("helpContext", kHelpContext);
    m_settings = ReadScreenSaverSettings(*m_store);

    // The default target is a Kestrelview folder under the screen-saver program's install
    // directory, and the edit is widened to fit that text.
    CopyToEdit = new QLineEdit(m_settings.installDir + QStringLiteral("/Kestrelview"), this);
    common::FitWidthToText(CopyToEdit, CopyToEdit->text());
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setMaximumWidth(40);
    GroupNameEdit = new QLineEdit(QStringLiteral("Kestrelview"), this);
    // The count is the size of SearchResult when the dialog opens and is not refreshed afterwards.
    FilesSelectedLabel = new QLabel(QStringLiteral("Files Selected = ") + QString::number(dm.SearchResult.size()),
                                    this);
    PreviewOnlyCheck = new QCheckBox(QStringLiteral("Use Preview Image Only"), this);
    PreviewIfNotFoundCheck = new QCheckBox(QStringLiteral("Use Preview If Not Found"), this);
    // Checked by default, before the block below, which may clear it again; in the other order a
    // disabled box could stay checked.
    PreviewIfNotFoundCheck->setChecked(true);
    // Scrambled previews, or none at all, are of no use to the other program.
    const data::TSystemInfo& info = data::SystemInfo();
    if (!info.EncryptionKey.isEmpty() || !info.ShowPreview) {
        PreviewOnlyCheck->setEnabled(false);
        PreviewIfNotFoundCheck->setEnabled(false);
        PreviewIfNotFoundCheck->setChecked(false);
    }
    CreateBtn = new QPushButton(QStringLiteral("Create"), this);
    CreateBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    HelpBtn = new QPushButton(QStringLiteral("Help"), this);
    HelpBtn->setEnabled(common::HelpAvailable());

    auto* copyToRow = new QHBoxLayout;
    copyToRow->addWidget(CopyToEdit, 1);
    copyToRow->addWidget(browse);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Copy Results To:"), copyToRow);
    fields->addRow(QStringLiteral("Screen Saver Group Name:"), GroupNameEdit);
    fields->addRow(FilesSelectedLabel);
    fields->addRow(PreviewOnlyCheck);
    fields->addRow(PreviewIfNotFoundCheck);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {CancelBtn, CreateBtn, HelpBtn})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // The width is fixed at 460 and the height is the layout's preferred height.
    resize(460, sizeHint().height());

    connect(browse, &QPushButton::clicked, this, &TScreenSaverForm::BrowseBtnClick);
    connect(CreateBtn, &QPushButton::clicked, this, &TScreenSaverForm::CreateBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    new common::TSaveFormPosition(this, QStringLiteral("Screen Saver"));
}

TScreenSaverForm::~TScreenSaverForm() = default;

void TScreenSaverForm::BrowseBtnClick()
{
    // Only a folder that was actually chosen replaces the text; an empty result leaves the typed
    // path as it is.
    if (const std::optional<QString> folder = common::BrowseForFolder(this, QStringLiteral("Copy Results To:"),
                                                                      CopyToEdit->text()))
        CopyToEdit->setText(*folder);
}

void TScreenSaverForm::CreateBtnClick()
{
    const ScreenSaverExportOptions options = {
        .copyTo = CopyToEdit->text(),
        .groupName = GroupNameEdit->text(),
        .previewOnly = PreviewOnlyCheck->isChecked(),
        .previewIfNotFound = PreviewIfNotFoundCheck->isChecked(),
    };
    // An empty string means the options pass; otherwise the text is shown and the dialog stays
    // open for correction.
    const QString problem = CheckScreenSaverOptions(m_settings, options);
    if (!problem.isEmpty()) {
        common::showError(problem);
        return;
    }
    CreateOutcome outcome;
    {
        common::StatusWindowScope wait(kCopyingText, this);
        wait->showAnimation(true);
        // The gauge runs from 0 to the number of entries in SearchResult, and each call of the
        // callback steps it by one.
        wait->showGauge(0, m_dm.SearchResult.size());
        wait->refresh();
        outcome = CreateScreenSaverGroup(m_dm, m_settings, *m_store, options, [&wait] {
            // The window may be gone, so it is tested before use; processEvents keeps the screen
            // repainting during the copy.
            if (common::TMessageForm* form = wait.get()) {
                form->stepProgress();
                form->refresh();
            }
            QCoreApplication::processEvents();
        });
    }
    // The folder is written back even when an error follows, so the edit shows the folder that was
    // actually used.
    if (!outcome.folder.isEmpty())
        CopyToEdit->setText(outcome.folder);
    if (!outcome.error.isEmpty()) {
        common::showError(outcome.error);
        return;
    }
    // Pictures that were not copied only raise a warning: the group still counts as created and
    // the dialog still accepts.
    if (!outcome.copies.notCopied.isEmpty())
        common::showWarning(QStringLiteral("These pictures could not be read as JPEG or BMP files and were not "
                                           "copied (Picture IDs): ")
                            + outcome.copies.notCopied.join(QStringLiteral(", ")));
    // m_command is set only on this path, so command() holds a real command only after Create has
    // succeeded.
    m_command = ScreenSaverCommandFor(m_settings.installDir, options.groupName);
    accept();
}

bool StartScreenSaver(const ScreenSaverCommand& command)
{
    // startDetached returns at once, and the screen saver runs on its own, apart from this
    // program.
    if (QProcess::startDetached(command.program, command.arguments))
        return true;
    common::showError(QStringLiteral("The screen saver program could not be started: ") + command.program);
    return false;
}

bool RunScreenSaverExport(data::TProgramDataForm& dm, QWidget* owner)
{
    TScreenSaverForm form(dm, owner);
    // Cancel or closing the window returns false without asking anything.
    if (common::showModal(form) != QDialog::Accepted)
        return false;
    // Answering No still returns true, because the group was already created.
    if (common::askQuestion(QStringLiteral("Run the slide show you just created?")))
        StartScreenSaver(form.command());
    return true;
}

}  // namespace kv::show
