#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace kv::data {
class TProgramDataForm;
}

namespace kv::show {

// The turn a picture's RotateImage asks for: only 90, 180 and 270 turn a
// picture; Null (read as -1), 0 and any other value (45, 360) leave it as it
// is. The slide show and the screen-saver copies follow this one rule.
int PictureTurn(qint64 rotateImage);

// ShowMaxSize is a percentage: 150 lets a small picture grow to at most one
// and a half times its own size. 100 or less never enlarges.
double SlideEnlargement(qint64 showMaxSize);

// The picture timer's interval: ShowInterval minutes when ShowMinutes is 1,
// else seconds; an interval below 1 counts as 1.
int SlideIntervalMs(qint64 showInterval, qint64 showMinutes);

// Where the slide show is in SearchResult: the index of the next slide to
// load, wrapping to 0 after the last entry.
class SlidePosition {
public:
    explicit SlidePosition(int count = 0);

    int count() const { return m_count; }
    // The index to load now; the position moves on by one, wrapping. -1 for
    // an empty list.
    int take();
    // Back by two, wrapping modulo the count, so that the next take() gives
    // the slide before the one on screen (one slide stays that slide).
    void stepBack();
    // The index of the slide on screen (the one before the position).
    int onScreen() const;
    // The number panel: the slide on screen counted from 1, " of ", the count.
    QString numberText() const;

private:
    int m_count;
    int m_next = 0;
};

// What one slide shows: the picture's description for the caption and the
// image to draw, which is the picture's own file when it can be found on its
// storage location and is a picture file, else its preview when there is
// one, else nothing (the background only).
struct SlideSource {
    qint64 pictureId = -1;
    QString description;  // empty for a picture that no longer exists
    QString imagePath;    // empty: background only
    bool isPreview = false;
    int turn = 0;  // applies to the picture's own file, never to a preview
};

// Reads the slide of a SearchResult entry. A picture the user may not see
// (IsPictureRatingAllowed with enforceRating) gives an empty source, so
// neither its caption nor its image is shown; a picture deleted since the
// search shows its preview when one is left.
SlideSource ReadSlideSource(data::TProgramDataForm& dm, const QString& pictureIdText, bool enforceRating);

// The group list of the person slide show's search: empty for every group,
// otherwise "(" + the IDs joined by "," + ")". Built from IDs, never from
// display text.
QString PersonGroupList(const QList<qint64>& groupIds);

}  // namespace kv::show
