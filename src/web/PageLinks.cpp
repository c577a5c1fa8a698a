/*
 * Builds the start tags of the links between generated pages, and the image tags for previews.
 * Index pages sit in the site's top directory and detail pages one level down, so each link is
 * written relative to the page that holds it. Image sizes come from fitting a preview into a
 * square box. Person links depend on whether the person template exists; that answer is cached in
 * Generation(), and while CollectPersonPages is set a link also records the person whose page is
 * needed.
 */
#include "web/PageLinks.h"

#include "common/FileOperations.h"
#include "data/SystemInfo.h"
#include "pictures/ImageFiles.h"
#include "pictures/Previews.h"
#include "web/CurrentRecords.h"

namespace kv::web {

namespace {

// The target goes into the attribute unescaped; every caller passes a path built only from fixed
// text, numbers and IndexName.
QString anchor(const QString& target) { return QStringLiteral("<A HREF=\"") + target + QStringLiteral("\">"); }

// Detail pages are one directory down, so they reach the previews through "../":
// previewFile(false, 57) gives "../preview/57.jpg", previewFile(true, 57) gives "preview/57.jpg".
QString previewFile(bool forIndex, qint64 pictureId)
{
    return (forIndex ? QString() : QStringLiteral("../")) + QStringLiteral("preview/") + QString::number(pictureId)
           + QStringLiteral(".jpg");
}

}  // namespace

QString PreviewLink(bool forIndex, qint64 pictureId) { return anchor(previewFile(forIndex, pictureId)); }

QString PictureDetailLink(qint64 pictureId)
{
    return anchor(QStringLiteral("detail/") + QString::number(pictureId) + QStringLiteral(".html"));
}

QString NeighbourLink(qint64 pictureId) { return anchor(QString::number(pictureId) + QStringLiteral(".html")); }

QString IndexLink() { return anchor(QStringLiteral("../") + data::SystemInfo().IndexName); }

// The answer is kept in Generation().PersonTemplateExists. Once it is set, a template file that
// appears or vanishes is not seen until that optional is emptied again.
bool PersonTemplateExists()
{
    std::optional<bool>& known = Generation().PersonTemplateExists;
    if (!known)
        known = common::FileExistsOnReadyDrive(data::TemplateFile(data::SystemInfo().PersonTemplate));
    return *known;
}

QString PersonPageLink(bool forIndex, qint64 personId)
{
    // An empty start tag here matches the empty end tag from PersonPageLinkEnd, which tests the
    // same two conditions.
    if (personId == -1 || !PersonTemplateExists())
        return {};
    // An ID of 0 still gets a link but is not collected; only IDs above 0 are added to the person
    // pages to write.
    if (Generation().CollectPersonPages && personId > 0)
        AddPersonPage(personId);
    const QString page = QStringLiteral("p") + QString::number(personId) + QStringLiteral(".html");
    return anchor(forIndex ? QStringLiteral("detail\\") + page : page);
}

QString PersonPageLinkEnd(qint64 personId)
{
    return personId != -1 && PersonTemplateExists() ? QStringLiteral("</A>") : QString();
}

QSize ImageTagSize(const QSize& preview, int box)
{
    const QSize size = pictures::FittedSize(preview, box, box, true, pictures::kPreviewEnlargement);
    // No preview, or an empty box, gives no size at all.
    return size.isValid() ? size : QSize(0, 0);
}

QSize ImageTagSize(data::TProgramDataForm& dm, qint64 pictureId, int box)
{
    // GetPreviewSize answers 0 x 0 when the preview file does not exist.
    return ImageTagSize(pictureId == -1 ? pictures::NoPhotoSize() : pictures::GetPreviewSize(dm, pictureId), box);
}

// A default QSize is empty, as is the 0 x 0 that GetPreviewSize gives for a missing preview; so
// the -1 case and the no-preview case both fall back to NoPhotoSize.
QSize PreviewCopySize(data::TProgramDataForm& dm, qint64 pictureId)
{
    const QSize own = pictureId == -1 ? QSize() : pictures::GetPreviewSize(dm, pictureId);
    return own.isEmpty() ? pictures::NoPhotoSize() : own;
}

// Unlike ImageTag, this form escapes both the source and the alt text.
QString PageImage(const QString& source, const QSize& size, const QString& alt)
{
    return QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\" alt=\"%4\">")
        .arg(source.toHtmlEscaped(), QString::number(size.width()), QString::number(size.height()),
             alt.toHtmlEscaped());
}

QString PreviewImage(bool forIndex, qint64 pictureId, const QSize& size, const QString& alt)
{
    return PageImage(previewFile(forIndex, pictureId), size, alt);
}

QString ImageTag(bool forIndex, qint64 pictureId, const QSize& size)
{
    return QStringLiteral("<Img Src=\"") + previewFile(forIndex, pictureId) + QStringLiteral("\" BORDER=\"0\" WIDTH=\"")
           + QString::number(size.width()) + QStringLiteral("\" HEIGHT=\"") + QString::number(size.height())
           + QStringLiteral("\">");
}

QString ImageTag(data::TProgramDataForm& dm, bool forIndex, qint64 pictureId, int box)
{
    return ImageTag(forIndex, pictureId, ImageTagSize(dm, pictureId, box));
}

}  // namespace kv::web
