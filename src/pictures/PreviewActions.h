#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace kv::data {
class TProgramDataForm;
}

namespace kv::pictures {

// ---- The preview window

// The preview window's image box: PreviewSizeX x PreviewSizeY, each kept
// to 10..500 pixels whatever the settings hold.
QSize PreviewWindowBox();

// Whether a preview window may show the picture: previews are on, the user
// may see its rating, and its preview file exists.
bool PreviewWindowAllowed(data::TProgramDataForm& dm, qint64 pictureId);

// The picture's preview fitted into the box (aspect kept, enlarged at most
// 1.5 times), unscrambled with the preview key; the error image when it
// cannot be read (the file is never rewritten).
QImage PreviewWindowImage(qint64 pictureId, const QSize& box);

// ---- "Orginal": the picture's own file

enum class OriginalResult {
    NoFile,     // the picture has no file name
    Url,        // a web address, handed to the browser
    Opened,     // handed to its associated program
    NotOpened,  // Abort, or a file that was never found
};

// Opens the picture's own file: a web address (http:// or https://, any
// case) in the browser; otherwise the file where the catalogue says or on
// the disc of its location's label mounted anywhere (LocateFileOnDisc),
// asking for the disc while it is missing (Abort, Retry, Ignore; Ignore
// goes on with the stored path). A name leading out of its directory is
// never opened.
OriginalResult OpenOriginalFile(data::TProgramDataForm& dm, qint64 pictureId);

// ---- "Copy File"

// Copies the picture's file into directory through CopyPictureFile; true
// only when a copy was made. A copy that failed (the directory cannot be
// written, it is the picture's own directory, the rewrite failed) says
// "Error Copying File: " with the path and the reason; Abort, Ignore and
// No to replacing say nothing more.
bool CopyPictureFileOut(data::TProgramDataForm& dm, qint64 pictureId, const QString& directory, bool rotate,
                        bool resize, int largestSide);

}  // namespace kv::pictures
