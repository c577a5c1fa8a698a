#pragma once

#include "storage/LocationMove.h"

#include <QString>
#include <QStringList>

namespace kv::data {
class IdList;
class TProgramDataForm;
}  // namespace kv::data

namespace kv::storage {

// What one of the found-picture actions came to.
struct ActionReport {
    int done = 0;           // pictures the action was carried out for
    QStringList notDone;    // "ID name (why)" of the pictures left as they were, or without their file step
    QStringList filesKept;  // "ID path (why)": a delete's own files left where they were
    bool aborted = false;   // the user chose Abort at a disc prompt
    int stopped = 0;        // pictures not reached: the user stopped the action before them
};

// How many pictures each catalogue-only transaction takes.
inline constexpr int kActionBatch = 1000;

// Copies the files of the pictures into directory (created when missing),
// turned by their rotation and fitted into largestSide when asked. Sources
// and catalogue stay as they were. Abort at a disc prompt ends the copy.
ActionReport CopyFoundPictures(data::TProgramDataForm& dm, const data::IdList& ids, const QString& directory,
                               bool rotate, bool shrink, int largestSide, MoveProgress* progress = nullptr);

// Moves the pictures to the storage location targetLocation. Without
// moveFiles (or when the location has no directory) only the records are
// re-pointed, in batches. With moveFiles each file goes into the location's
// directory and its record is re-pointed right after; a file that could not
// be moved (a failure, a name that is not a plain file name) keeps its
// record at the old location. A picture whose name another picture of the
// target location holds stays where it is (listed), so one file never
// belongs to two pictures; no question is asked for it. No to the overwrite
// question and Ignore at a missing file still re-point the record. Abort
// ends the move; what was done stays done.
ActionReport MoveFoundPictures(data::TProgramDataForm& dm, const data::IdList& ids, qint64 targetLocation,
                               bool moveFiles, MoveProgress* progress = nullptr);

// Appends one AlbumList row (stamped) per picture, in batches; a picture
// already in the album gets a second link.
ActionReport AddFoundPicturesToAlbum(data::TProgramDataForm& dm, const data::IdList& ids, qint64 albumId,
                                     MoveProgress* progress = nullptr);

// Deletes the pictures in batches (DeletePictures). A failed batch stays as
// it was and its pictures are listed; batches already committed stay done.
// Own files deleteOriginals had to keep (a name that is not a plain file
// name, a file a remaining picture names) are listed in filesKept.
ActionReport DeleteFoundPictures(data::TProgramDataForm& dm, const data::IdList& ids, bool deleteOriginals,
                                 MoveProgress* progress = nullptr);

// The closing boxes: the pictures not done, named in one box, the own files
// a delete kept in another, then "Operation Compleated", or, when the user
// stopped the action, how many pictures were done and how many were left.
void ReportActionDone(const ActionReport& report);

// The count of pictures as shown: thousands separators, no decimals.
QString PictureCountText(int count);

}  // namespace kv::storage
