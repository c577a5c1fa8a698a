// The title and comment reader on any picture file (Exif and IPTC through
// Exiv2, which reads from a file: each input is written to one first).
// What must hold: no crash and no exception out of the reader, whatever
// Exiv2 makes of the file; the same file reads the same twice (nothing is
// kept between reads); a text is never longer than the file could hold.
// Exiv2 itself is Debian's and not instrumented: a crash inside it is
// reported upstream and its input kept out of the seed corpus.
#include "FuzzCheck.h"

#include "pictures/Metadata.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kv::pictures;
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    // Exiv2's warnings about damaged files go to the log: not wanted here.
    static const QtMessageHandler quiet = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString&) {});
    (void)quiet;
    const QString path = dir.filePath(QStringLiteral("picture.jpg"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    const QString title = MetadataTitle(path);
    const QString comment = MetadataComment(path);
    // UTF-16 gives one character per two bytes, Latin-1 one per byte; the
    // comment may carry one leading blank more.
    FUZZ_CHECK(title.size() <= qsizetype(size));
    FUZZ_CHECK(comment.size() <= qsizetype(size) + 1);
    FUZZ_CHECK(MetadataTitle(path) == title);
    FUZZ_CHECK(MetadataComment(path) == comment);
    return 0;
}
