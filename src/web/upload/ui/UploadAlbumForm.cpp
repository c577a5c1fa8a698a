/*
 * Builds the "Upload Picture" dialog: every catalogue album is listed by description with its ID
 * kept as the item's Qt::UserRole data, and the user copies albums into the selected list. Upload
 * runs in stages, each of which can stop the whole operation: the settings check, reading every
 * chosen album's source, emptying the generate directory, generating each album's site, and
 * finally the upload in the FTP window. The dialog is then accepted. The Upload button is enabled
 * only while the selected list has entries.
 */
#include "web/upload/ui/UploadAlbumForm.h"

#include "common/FileOperations.h"
#include "common/ui/FileProgressWidgets.h"
#include "common/HelpGuide.h"
#include "common/MessageService.h"
#include "common/ui/ShowModal.h"
#include "common/ui/StatusWindows.h"
#include "common/TextHelpers.h"
#include "common/ui/WindowPosition.h"
#include "data/CatalogueNames.h"
#include "data/DataSet.h"
#include "data/ProgramDataForm.h"
#include "data/Query.h"
#include "data/SystemInfo.h"
#include "web/AlbumSites.h"
#include "web/upload/ui/FtpForm.h"
#include "web/PageGeneration.h"
#include "web/upload/SiteCommands.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace kv::web {

namespace {

// The help topic number the window carries in its helpContext property.
constexpr int kHelpContext = 3310;

QListWidget* albumList(QWidget* parent, const char* name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setMinimumSize(180, 200);
    return list;
}

}  // namespace

TUploadAlbumForm::TUploadAlbumForm(data::TProgramDataForm& dm, QWidget* owner)
    : QDialog(owner)
    , AvailableAlbums(albumList(this, "AvailableAlbums"))
    , SelectedAlbums(albumList(this, "SelectedAlbums"))
    , AddButton(new QPushButton(QStringLiteral(">"), this))
    , RemoveButton(new QPushButton(QStringLiteral("<"), this))
    , HelpButton(new QPushButton(QStringLiteral("Help"), this))
    , UploadButton(new QPushButton(QStringLiteral("Upload"), this))
    , CloseButton(new QPushButton(QStringLiteral("Close"), this))
    , m_dm(dm)
{
    setObjectName(QStringLiteral("UploadAlbumForm"));
    setWindowTitle(QStringLiteral("Upload Picture"));
    setProperty("helpContext", kHelpContext);
    {
        // The query scope closes the shared album query when this block ends, even when reading it
        // throws.
        data::Query& q = dm.AlbumQuery;
        data::QueryScope closed(q);
        q.setLines({QStringLiteral("Select AlbumID, AlbumDescription"), QStringLiteral("From \"Album.db\""),
                    QStringLiteral("Order By AlbumDescription")});
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            auto* item = new QListWidgetItem(data::readText(q, data::fields::AlbumDescription), AvailableAlbums);
            item->setData(Qt::UserRole, data::readInteger(q, data::fields::AlbumID));
        }
    }
    HelpButton->setEnabled(common::HelpAvailable());
    connect(AddButton, &QPushButton::clicked, this, &TUploadAlbumForm::AddClick);
    connect(RemoveButton, &QPushButton::clicked, this, &TUploadAlbumForm::RemoveClick);
    connect(UploadButton, &QPushButton::clicked, this, &TUploadAlbumForm::UploadClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* group = new QGroupBox(QStringLiteral("Upload To Web"), this);
    auto* available = new QVBoxLayout;
    available->addWidget(new QLabel(QStringLiteral("Available Albums"), group));
    available->addWidget(AvailableAlbums);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(AddButton);
    middle->addWidget(RemoveButton);
    middle->addStretch();
    auto* selected = new QVBoxLayout;
    selected->addWidget(new QLabel(QStringLiteral("Selected Albums"), group));
    selected->addWidget(SelectedAlbums);
    auto* lists = new QHBoxLayout(group);
    lists->addLayout(available);
    lists->addLayout(middle);
    lists->addLayout(selected);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(HelpButton);
    buttons->addWidget(UploadButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // The selected list is still empty here, so the window opens with Upload disabled.
    updateUpload();
    // Made with the dialog as its parent, so Qt deletes it together with the dialog.
    new common::TSaveFormPosition(this, QStringLiteral("Upload Pictures"));
}

void TUploadAlbumForm::updateUpload() { UploadButton->setEnabled(SelectedAlbums->count() > 0); }

void TUploadAlbumForm::AddClick()
{
    // The same album may be chosen twice; its pages are simply made again.
    // Listed by name; the album's ID stays behind it.
    if (QListWidgetItem* item = AvailableAlbums->currentItem()) {
        auto* chosen = new QListWidgetItem(item->text(), SelectedAlbums);
        chosen->setData(Qt::UserRole, item->data(Qt::UserRole));
    }
    updateUpload();
}

void TUploadAlbumForm::RemoveClick()
{
    // Deleting a QListWidgetItem also takes it out of its list.
    if (QListWidgetItem* item = SelectedAlbums->currentItem())
        delete item;
    updateUpload();
}

void TUploadAlbumForm::UploadClick()
{
    // Every refusal comes before anything is deleted: the site on the
    // server and in the generate directory stays as it was.
    const QString refusal = CheckSiteSettings(m_dm, true);
    if (!refusal.isEmpty()) {
        common::showError(refusal);
        return;
    }
    std::vector<AlbumSiteSource> albums;
    QStringList refusals;
    // Refusals are gathered across all chosen albums, so the user sees every problem at once. The
    // albums vector lines up with the selected list only when nothing was refused, and that is
    // guaranteed by the return below before the vector is indexed.
    for (int i = 0; i < SelectedAlbums->count(); ++i) {
        const qint64 id = SelectedAlbums->item(i)->data(Qt::UserRole).toLongLong();
        const auto source = ReadAlbumSiteSource(m_dm, id);
        if (const auto* messages = std::get_if<QStringList>(&source))
            refusals += *messages;
        else
            albums.push_back(std::get<AlbumSiteSource>(source));
    }
    // The same album may be listed twice, and several albums can give the same message, so each
    // text is shown only once.
    refusals.removeDuplicates();
    if (!refusals.isEmpty()) {
        common::showError(refusals.join(QLatin1Char('\r')));
        return;
    }
    {
        common::ProcessWindowScope progress(QStringLiteral("Please Wait: Deleting Old Reports"), 0, this);
        common::LabelProgress label(progress->Line2Label);
        common::ProgressBarGauge gauge(progress->ProgressBar);
        // When clearing fails, nothing is generated or uploaded and the dialog stays open.
        if (!ClearGenerateDirectory(m_dm, &label, &gauge))
            return;
    }
    {
        // One progress step per selected entry, including duplicates and albums that end up
        // skipped.
        common::ProcessWindowScope progress(QStringLiteral("Please Wait: Creating Web Page Based Report!"),
                                            SelectedAlbums->count(), this);
        for (int i = 0; i < SelectedAlbums->count(); ++i) {
            const AlbumSiteSource& album = albums.at(size_t(i));
            progress->setLine2(common::FormatMessage(QStringLiteral("Please Wait: Creating Report For Album: %s%"),
                                                     album.description));
            progress->processEvents();
            // An album without a picture the user may see is skipped. A site
            // that could not be made is not uploaded: the generation has said
            // why, and a half-made site would replace the good one.
            const std::optional<GenerationResult> result = GenerateCatalogueAlbum(m_dm, album);
            // An empty result, meaning a skipped album, moves on to the next entry. A failed one
            // stops here, leaving the dialog open with no upload.
            if (result && !result->ok)
                return;
            progress->step();
        }
    }
    // The dialog is accepted whatever the command's outcome; RunSiteCommand has already shown any
    // failure.
    RunSiteCommand(&UploadSite, this);
    accept();
}

void UploadPicturesClick(data::TProgramDataForm& dm, QWidget* owner)
{
    // Shown modally; the dialog lives only on this stack frame.
    TUploadAlbumForm form(dm, owner);
    common::showModal(form);
}

}  // namespace kv::web
