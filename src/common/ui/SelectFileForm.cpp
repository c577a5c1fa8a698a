/*
 * A file chooser for one directory: the list holds the files matching the mask list, and each
 * change of selection updates a preview. FileListBoxChange is the single route from a selection to
 * the preview. It sends a file that the video test accepts to playVideo, and everything else,
 * including no selection, to showPicture. The picture label and the video widget share one
 * fixed-size preview area, and only one of them is shown at a time. The media player is made on
 * the first video and is stopped whenever a picture is shown or the dialog is destroyed.
 */
#include "common/ui/SelectFileForm.h"

#include "common/FileOperations.h"
#include "common/ui/WindowPosition.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMediaPlayer>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace kv::common {

namespace {

constexpr int kPreviewWidth = 240;
constexpr int kPreviewHeight = 200;

// Qt's GStreamer media backend crashes while making a player on systems
// without GStreamer's base plugins; the FFmpeg backend ships with Qt's
// multimedia module. Chosen unless the user chose a backend; it takes
// effect only before the program's first use of multimedia.
void preferFfmpegMediaBackend()
{
    // A backend the user already set in QT_MEDIA_BACKEND is left alone.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

}  // namespace

TSelectFileForm::TSelectFileForm(const QString& extensionsMask, VideoTest isVideoFile, ImageLoader loadImage,
                                 QWidget* owner)
    : QDialog(owner)
    , FilesLabel(new QLabel(QStringLiteral("Files:"), this))
    , FileListBox(new QListWidget(this))
    , PreviewLabel(new QLabel(QStringLiteral("Image Preview"), this))
    , Image(new QLabel(this))
    , VideoWidget(nullptr)
    , OKBtn(new QPushButton(QStringLiteral("OK"), this))
    , CancelBtn(new QPushButton(QStringLiteral("Cancel"), this))
    , m_mask(extensionsMask)
    , m_isVideo(std::move(isVideoFile))
    , m_loadImage(std::move(loadImage))
{
    // The video widget is the first thing to pick a media backend.
    preferFfmpegMediaBackend();
    VideoWidget = new QVideoWidget(this);
    setObjectName(QStringLiteral("SelectFileForm"));
    setWindowTitle(QStringLiteral("Select File"));
    resize(520, 300);

    // Both preview widgets get the same fixed size, so switching between picture and video does
    // not resize the dialog.
    Image->setFixedSize(kPreviewWidth, kPreviewHeight);
    Image->setAlignment(Qt::AlignCenter);
    VideoWidget->setFixedSize(kPreviewWidth, kPreviewHeight);
    VideoWidget->hide();

    auto* list = new QVBoxLayout;
    list->addWidget(FilesLabel);
    list->addWidget(FileListBox, 1);
    auto* preview = new QVBoxLayout;
    preview->addWidget(PreviewLabel);
    preview->addWidget(Image);
    preview->addWidget(VideoWidget);
    preview->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(list, 1);
    top->addLayout(preview);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Every change of current row, whether from the user or from setFileName, updates the preview.
    connect(FileListBox, &QListWidget::currentRowChanged, this, [this] { FileListBoxChange(); });

    m_position = std::make_unique<TSaveFormPosition>(this, QStringLiteral("Select File"));
}

TSelectFileForm::~TSelectFileForm()
{
    // Playback stops before the player, a child of the dialog, is destroyed along with the other
    // children.
    if (MediaPlayer)
        MediaPlayer->stop();
}

void TSelectFileForm::setDirectory(const QString& directory)
{
    m_directory = directory;
    // Signals are blocked while the list is refilled so that the clear and the adds do not each
    // redo the preview; the preview is updated once at the end.
    const QSignalBlocker block(FileListBox);
    FileListBox->clear();
    if (!directory.isEmpty()) {
        QStringList names;
        for (const QString& mask : MaskListItems(m_mask)) {
            for (const QString& name : QDir(directory).entryList({mask}, QDir::Files | QDir::Hidden, QDir::Name)) {
                // A file matched by two masks is listed once. The merged names are then sorted
                // ignoring case, so "b.avi" lands between "A.jpg" and "C.png".
                if (!names.contains(name))
                    names << name;
            }
        }
        names.sort(Qt::CaseInsensitive);
        FileListBox->addItems(names);
    }
    // Runs even when the directory is empty or unset, so the previous file's preview does not
    // linger.
    FileListBoxChange();
}

void TSelectFileForm::setFileName(const QString& fileName)
{
    // Only the name part is matched, so a full path from another directory selects the file of the
    // same name in this one.
    const QString name = QFileInfo(fileName).fileName();
    const QList<QListWidgetItem*> found = FileListBox->findItems(name, Qt::MatchExactly);
    // When a row was current, setting row -1 clears it, and currentRowChanged then clears the
    // preview.
    if (found.isEmpty())
        FileListBox->setCurrentRow(-1);
    else
        FileListBox->setCurrentItem(found.constFirst());
}

QString TSelectFileForm::FileName() const
{
    const QListWidgetItem* item = FileListBox->currentItem();
    if (!item || m_directory.isEmpty())
        return QString();
    return QDir(m_directory).filePath(item->text());
}

// isVisibleTo(this) answers by the widget's own shown or hidden state, so the answer holds even
// while the dialog itself is hidden.
bool TSelectFileForm::isPlayingVideo() const { return VideoWidget->isVisibleTo(this); }

void TSelectFileForm::FileListBoxChange()
{
    const QString path = FileName();
    // A file counts as a video only when a test was given and that test accepts it.
    if (!path.isEmpty() && m_isVideo && m_isVideo(path))
        playVideo(path);
    else
        showPicture(path);
}

void TSelectFileForm::showPicture(const QString& path)
{
    stopVideo();
    QImage picture;
    if (!path.isEmpty())
        picture = m_loadImage ? m_loadImage(path) : QImage(path);
    if (picture.isNull())
        Image->clear();
    else
        Image->setPixmap(
            QPixmap::fromImage(picture.scaled(Image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    Image->show();
}

void TSelectFileForm::playVideo(const QString& path)
{
    Image->hide();
    Image->clear();
    VideoWidget->show();
    if (!MediaPlayer) {
        // Made on the first video only: most choices are pictures.
        MediaPlayer = new QMediaPlayer(this);
        MediaPlayer->setVideoOutput(VideoWidget);
    }
    // Each new choice replaces the source of the same single player.
    MediaPlayer->setSource(QUrl::fromLocalFile(path));
    MediaPlayer->play();
}

void TSelectFileForm::stopVideo()
{
    if (MediaPlayer) {
        MediaPlayer->stop();
        // Clearing the source drops the last video from the player.
        MediaPlayer->setSource(QUrl());
    }
    VideoWidget->hide();
}

}  // namespace kv::common
