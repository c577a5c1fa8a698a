#pragma once

#include "show/ScreenSaverSettings.h"

#include <QString>
#include <QStringList>

#include <functional>

class QSettings;

namespace kv::data {
class TProgramDataForm;
}

namespace kv::show {

// What "Create" of the screen-saver window is given.
struct ScreenSaverExportOptions {
    QString copyTo;
    QString groupName;
    bool previewOnly = false;
    bool previewIfNotFound = true;
};

// The copy file names: "Orginal-" + ID + ".jpg" for a picture's own file
// (whatever its real type), "Preview-" + ID + ".jpg" for its preview.
QString OriginalCopyName(qint64 pictureId);
QString PreviewCopyName(qint64 pictureId);

// Writes the picture file as a real JPEG at destination, turned by turn
// (PictureTurn's rule). A JPEG that needs no turn is copied byte for byte; a
// BMP, or a JPEG to turn, is decoded and encoded. Told by the file's
// content, not its name. False when the file is not a JPEG or BMP that
// decodes whole (damaged, truncated, beyond the decoder's limits): nothing
// is written then, never BMP bytes and never the error image.
bool WriteJpegCopy(const QString& source, const QString& destination, int turn);

// Step of the copying loop: called once per picture, after it.
using ExportStep = std::function<void()>;

struct ExportCopies {
    QStringList copies;     // the paths of the copies, in order
    QStringList notCopied;  // picture IDs whose file could not be copied
    bool aborted = false;   // Abort at a disc prompt ended the copying
};

// Copies the pictures of the IDs into folder (with a trailing separator,
// existing): previews only, or each picture's own file (asking for its disc
// while it is missing: Abort ends the copying, Ignore goes on, with the
// preview when previewIfNotFound), falling back to the preview when asked.
// Previews are copied only while previews are on and not scrambled.
ExportCopies CopyScreenSaverPictures(data::TProgramDataForm& dm, const QStringList& pictureIds, const QString& folder,
                                     bool previewOnly, bool previewIfNotFound, const ExportStep& step = {});

// The checks before anything is copied: a folder to copy to, a group name
// that can be a file name, an install dir that exists. The message for the
// user, or empty.
QString CheckScreenSaverOptions(const ScreenSaverSettings& settings, const ScreenSaverExportOptions& options);

// "Create": checks the folder and the group name, replaces the group's
// image list, copies the pictures of SearchResult, writes the group file
// and the screen-saver settings. The settings take the new group and image
// list. An error text for the user when something was refused or could not
// be written (the window then stays open), else empty; copies holds the
// outcome of the copying.
struct CreateOutcome {
    QString error;
    QString folder;  // the folder with its trailing separator
    ExportCopies copies;
};
CreateOutcome CreateScreenSaverGroup(data::TProgramDataForm& dm, ScreenSaverSettings& settings, QSettings& store,
                                     const ScreenSaverExportOptions& options, const ExportStep& step = {});

inline constexpr const char* kNoCopyLocation = "Please Select A Location To Copy the Results To";

}  // namespace kv::show
