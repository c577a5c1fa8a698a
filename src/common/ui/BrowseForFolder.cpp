/*
 * Builds and runs a modal folder picker over a QFileSystemModel that lists directories only. Every
 * selection request goes through selectDirectory, which switches the volume selector and the
 * tree's root and then records the target in m_pending. The model reads folders in the background,
 * so the directoryLoaded handler selects that target again as each level above it is read. The
 * path box follows the tree's current item; a path typed there is applied on Enter or checked on
 * OK. BrowseForFolder runs the whole sequence: caption, start folder, modal run, chosen path.
 */
#include "common/ui/BrowseForFolder.h"

#include "common/MessageService.h"
#include "common/ui/ShowModal.h"
#include "common/TextHelpers.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

namespace kv::common {

// Entering needs the execute permission and listing needs the read permission, so both are checked
// along with being a directory; an empty path is refused before it reaches QFileInfo.
bool CanEnterDirectory(const QString& directory)
{
    if (directory.isEmpty())
        return false;
    const QFileInfo info(directory);
    return info.isDir() && info.isExecutable() && info.isReadable();
}

// The current directory is captured here so the destructor can put it back, whatever the dialog or
// the file model does to it meanwhile.
TDirectoryForm::TDirectoryForm(QWidget* owner)
    : QDialog(owner)
    , Label1(new QLabel(QStringLiteral("Select A Folder For:"), this))
    , CaptionLabel(new QLabel(this))
    , DriveComboBox(new QComboBox(this))
    , DirectoryTree(new QTreeView(this))
    , PathEdit(new QLineEdit(this))
    , OKBtn(new QPushButton(QStringLiteral("&OK"), this))
    , CancelBtn(new QPushButton(QStringLiteral("&Cancel"), this))
    , m_model(new QFileSystemModel(this))
    , m_previousCurrentDirectory(QDir::currentPath())
{
    setObjectName(QStringLiteral("DirectoryForm"));
    setWindowTitle(QStringLiteral("Browse For Folder"));
    resize(320, 360);

    // Only folders are listed, without the "." and ".." entries; Drives lets volume roots appear
    // as items.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // An empty root path gives the model the whole file system, so index() can reach a folder on
    // any volume.
    m_model->setRootPath(QString());
    DirectoryTree->setModel(m_model);
    DirectoryTree->setHeaderHidden(true);
    // Only the name column stays; size, type and date columns are hidden.
    for (int column = 1; column < m_model->columnCount(); ++column)
        DirectoryTree->hideColumn(column);

    QStringList roots;
    // Volumes that are not valid or not ready are skipped, and a root reported twice is added
    // once.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath()))
            roots << volume.rootPath();
    }
    // The system root is always offered, even when it is not among the reported volumes.
    if (!roots.contains(QDir::rootPath()))
        roots.prepend(QDir::rootPath());
    roots.sort();
    DriveComboBox->addItems(roots);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(CaptionLabel);
    layout->addWidget(DriveComboBox);
    layout->addWidget(DirectoryTree, 1);
    auto* path = new QHBoxLayout;
    auto* pathLabel = new QLabel(QStringLiteral("&Folder:"), this);
    pathLabel->setBuddy(PathEdit);
    path->addWidget(pathLabel);
    path->addWidget(PathEdit, 1);
    layout->addLayout(path);
    layout->addLayout(buttons);
    PathEdit->setObjectName(QStringLiteral("PathEdit"));

    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &TDirectoryForm::OKBtnClick);
    // The box follows the tree; a path typed there is looked up on Enter.
    connect(DirectoryTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { PathEdit->setText(QDir::toNativeSeparators(Directory())); });
    connect(PathEdit, &QLineEdit::returnPressed, this, [this] {
        if (CanEnterDirectory(typedDirectory()))
            selectDirectory(typedDirectory());
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(DriveComboBox, &QComboBox::currentTextChanged, this, [this] { DriveComboBoxChange(); });
    // The tree reads folders as it goes: once the levels above the folder
    // to show are read, it is selected and scrolled to.
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        // Only reads of m_pending or of a folder above it matter; appending "/" lets a read of
        // m_pending itself pass the prefix test. Example: with m_pending "/home/ann/docs", a read
        // of "/home" goes on, a read of "/tmp" returns.
        if (m_pending.isEmpty() || !(m_pending + QLatin1Char('/')).startsWith(loaded))
            return;
        const QModelIndex index = m_model->index(m_pending);
        if (index.isValid()) {
            DirectoryTree->setCurrentIndex(index);
            DirectoryTree->scrollTo(index);
        }
        // Read down to its own level: the user's choices are his from now.
        if (loaded == m_pending || loaded == QFileInfo(m_pending).path())
            m_pending.clear();
    });

    // The home folder is the default; setStartDirectory may replace it before the window is shown.
    selectDirectory(QDir::homePath());
}

TDirectoryForm::~TDirectoryForm() { QDir::setCurrent(m_previousCurrentDirectory); }

void TDirectoryForm::setCaption(const QString& caption) { CaptionLabel->setText(caption); }

QString TDirectoryForm::caption() const { return CaptionLabel->text(); }

void TDirectoryForm::setStartDirectory(const QString& directory)
{
    selectDirectory(CanEnterDirectory(directory) ? directory : QDir::homePath());
}

QString TDirectoryForm::typedDirectory() const
{
    const QString text = PathEdit->text().trimmed();
    if (text.isEmpty())
        return {};
    // "~" alone or a leading "~/" becomes the home folder; other text is read with native
    // separators. A relative path is resolved against the current directory, so "docs" means a
    // folder under it.
    const QString expanded = text == u"~" || text.startsWith(QLatin1String("~/")) ? QDir::homePath() + text.mid(1)
                                                                                  : QDir::fromNativeSeparators(text);
    return QDir::cleanPath(QFileInfo(expanded).absoluteFilePath());
}

void TDirectoryForm::OKBtnClick()
{
    // A path typed into the box and not looked up yet counts, when it is a
    // folder that can be entered.
    const QString typed = typedDirectory();
    // An empty box or one that still shows the tree's selection needs no check.
    if (!typed.isEmpty() && typed != Directory()) {
        if (!CanEnterDirectory(typed)) {
            showError(FormatMessage(QStringLiteral("Error: The folder %s% does not exist or cannot be opened."),
                                    QDir::toNativeSeparators(typed)));
            return;
        }
        selectDirectory(typed);
    }
    accept();
}

QString TDirectoryForm::Directory() const
{
    const QModelIndex current = DirectoryTree->currentIndex();
    return current.isValid() ? m_model->filePath(current) : QString();
}

QString TDirectoryForm::volumeOf(const QString& directory)
{
    // A path QStorageInfo cannot place falls back to the system root.
    const QStorageInfo volume(directory);
    return volume.isValid() ? volume.rootPath() : QDir::rootPath();
}

void TDirectoryForm::showVolume(const QString& root) { DirectoryTree->setRootIndex(m_model->index(root)); }

void TDirectoryForm::selectDirectory(const QString& directory)
{
    const QString path = QDir::cleanPath(QFileInfo(directory).absoluteFilePath());
    // The selector and the tree's root must show the volume that holds the folder, or the folder
    // could not be shown.
    const QString root = volumeOf(path);
    {
        // Blocked so that DriveComboBoxChange does not run: it would clear m_pending and select
        // the volume root instead of the folder.
        const QSignalBlocker block(DriveComboBox);
        // A volume missing from the list built in the constructor is added, so setCurrentText can
        // select it.
        if (DriveComboBox->findText(root) < 0)
            DriveComboBox->addItem(root);
        DriveComboBox->setCurrentText(root);
    }
    showVolume(root);
    // Kept even when the folder is found at once, so later reads of its level select it again.
    m_pending = path;
    // An index is valid only once the model has read the levels above the folder; until then the
    // directoryLoaded handler finishes the job.
    const QModelIndex index = m_model->index(path);
    if (index.isValid()) {
        DirectoryTree->setCurrentIndex(index);
        DirectoryTree->scrollTo(index);
    }
}

void TDirectoryForm::DriveComboBoxChange()
{
    const QString root = DriveComboBox->currentText();
    // A volume that cannot be entered leaves the tree as it was.
    if (!CanEnterDirectory(root))
        return;
    showVolume(root);
    // Cleared so a late directoryLoaded does not pull the selection back from the volume the user
    // picked.
    m_pending.clear();
    DirectoryTree->setCurrentIndex(m_model->index(root));
}

std::optional<QString> BrowseForFolder(QWidget* owner, const QString& caption, const QString& start)
{
    TDirectoryForm form(owner);
    form.setCaption(caption);
    form.setStartDirectory(start);
    if (showModal(form) != QDialog::Accepted)
        return std::nullopt;
    // Empty when the tree has no current item.
    return form.Directory();
}

}  // namespace kv::common
