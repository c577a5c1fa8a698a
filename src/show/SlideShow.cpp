/*
 * Helpers for the slide show. They turn stored rotation, size and interval values into a turn, an
 * enlargement and a timer period, keep a wrapping cursor over the slides, and read one slide's
 * source from the database. SlidePosition keeps m_next as the index to show next, so the slide on
 * screen is the one before it. take advances the cursor; stepBack sets it so that the next take
 * returns the previous slide. ReadSlideSource prefers the picture's own file and falls back to its
 * preview.
 */
#include "show/SlideShow.h"

#include "common/DiscLocator.h"
#include "common/FileOperations.h"
#include "data/CatalogueNames.h"
#include "data/DataSet.h"
#include "data/ProgramDataForm.h"
#include "data/Query.h"
#include "pictures/PictureFileCopy.h"
#include "pictures/Previews.h"
#include "search/QueryBuilder.h"

#include <QStringList>

#include <algorithm>

namespace kv::show {

int PictureTurn(qint64 rotateImage)
{
    // Only 90, 180 and 270 pass through; 0, negative or odd values such as 45 give no turn.
    switch (rotateImage) {
    case 90:
    case 180:
    case 270: return static_cast<int>(rotateImage);
    default: return 0;
    }
}

// A percentage with a floor of 1.0: 250 gives 2.5, while 50 gives 1.0.
double SlideEnlargement(qint64 showMaxSize) { return std::max<double>(1.0, double(showMaxSize) / 100.0); }

int SlideIntervalMs(qint64 showInterval, qint64 showMinutes)
{
    // Capped so that the product stays an int (a day is long enough).
    const qint64 unit = showMinutes == 1 ? 60000 : 1000;
    // With minutes, an interval of 5 gives 300000 ms. A zero or negative interval becomes one
    // unit, and the cap of 86400 s or 1440 min keeps the product at 86400000, within an int.
    const qint64 steps = std::clamp<qint64>(showInterval, 1, 24 * 60 * 60 * 1000 / unit);
    return static_cast<int>(steps * unit);
}

SlidePosition::SlidePosition(int count)
    : m_count(std::max(0, count))
{
}

int SlidePosition::take()
{
    if (m_count == 0)
        return -1;
    const int index = m_next;
    // Wraps at the end: with 3 slides and m_next 2, the call returns 2 and m_next becomes 0.
    m_next = (m_next + 1) % m_count;
    return index;
}

void SlidePosition::stepBack()
{
    if (m_count > 0)
        m_next = ((m_next - 2) % m_count + m_count) % m_count;
}

void SlidePosition::moveTo(int index)
{
    if (m_count > 0)
        m_next = (index % m_count + m_count) % m_count;
}

int SlidePosition::onScreen() const
{
    if (m_count == 0)
        return -1;
    return (m_next - 1 + m_count) % m_count;
}

QString SlidePosition::numberText() const
{
    // One-based for display; with no slides this reads "0 of 0".
    return QString::number(onScreen() + 1) + QStringLiteral(" of ") + QString::number(m_count);
}

namespace {

QString pictureDescription(data::TProgramDataForm& dm, qint64 pictureId, bool* exists)
{
    data::Query& query = dm.PictureInfoQuery;
    data::QueryScope scope(query);
    query.openLines({QStringLiteral("Select PictureDescription"), QStringLiteral("From \"PictureInfo.db\""),
                     QStringLiteral("Where PictureID = ") + QString::number(pictureId)});
    *exists = !query.isEmpty();
    return *exists ? data::readText(query, data::fields::PictureDescription) : QString();
}

}  // namespace

SlideSource ReadSlideSource(data::TProgramDataForm& dm, const QString& pictureIdText)
{
    SlideSource slide;
    bool isNumber = false;
    const qint64 id = pictureIdText.trimmed().toLongLong(&isNumber);
    // A non-numeric ID returns an empty slide with no path, which DecodeSlide shows as nothing.
    if (!isNumber)
        return slide;
    bool exists = false;
    const QString description = pictureDescription(dm, id, &exists);
    // A picture deleted since the search has no rating left to hide it: its
    // preview still shows, when it has one.
    if (exists && !search::IsPictureRatingAllowed(dm, id))
        return slide;
    // Set even when the database row is gone, so the preview fallback below still applies.
    slide.pictureId = id;
    slide.description = description;
    if (exists) {
        // A stored name that is empty or not a picture file skips the disc lookup and falls
        // through to the preview.
        const pictures::PictureFileLocation location = pictures::ReadPictureFileLocation(dm, id);
        // A file on a removable disc is also found where the disc is mounted now.
        const QString file = location.fileName.isEmpty() || !common::IsPictureFile(location.fileName)
                                 ? QString()
                                 : common::LocateFileOnDisc(location.directory, location.fileName, location.discLabel);
        if (!file.isEmpty()) {
            slide.imagePath = file;
            slide.turn = PictureTurn(location.rotation);
            return slide;
        }
    }
    const QString preview = pictures::PreviewPath(id);
    // Without a preview on a ready drive, imagePath stays empty.
    if (common::FileExistsOnReadyDrive(preview)) {
        slide.imagePath = preview;
        slide.isPreview = true;
    }
    return slide;
}

QString PersonGroupList(const QList<qint64>& groupIds)
{
    // No IDs give an empty string; {3, 7} gives "(3,7)".
    if (groupIds.isEmpty())
        return QString();
    QStringList ids;
    for (qint64 id : groupIds)
        ids << QString::number(id);
    return QLatin1Char('(') + ids.join(QLatin1Char(',')) + QLatin1Char(')');
}

}  // namespace kv::show
