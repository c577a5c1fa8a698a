// What an FTP server sends back that the client reads: the names of an NLST
// listing, the directories built from them, and the size a long listing
// gives for a name (a size, -1 for an unreadable one, or nothing). What must hold: a listed
// name is one plain name (no "/", no line feed, never "." or ".."), so that
// removing it cannot reach another directory; a remote path made absolute
// is one path from the root without empty parts, and stays the same when
// made absolute again.
#include "FuzzCheck.h"

#include "ftp/RemotePath.h"

#include <cstddef>
#include <cstdint>

namespace {

void checkAbsolute(const QString& path)
{
    FUZZ_CHECK(path.startsWith(QLatin1Char('/')));
    FUZZ_CHECK(path == QStringLiteral("/") || !path.endsWith(QLatin1Char('/')));
    FUZZ_CHECK(!path.contains(QStringLiteral("//")));
    FUZZ_CHECK(kv::ftp::AbsoluteRemote(path, QStringLiteral("/elsewhere")) == path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray listing(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList names = kv::ftp::ListedNames(listing);
    for (const QString& name : names) {
        const std::optional<qint64> size = kv::ftp::ListedSize(listing, name);
        FUZZ_CHECK(!size || *size >= -1);
    }
    FUZZ_CHECK(names.size() <= listing.count('\n') + 1);
    for (const QString& name : names) {
        FUZZ_CHECK(!name.isEmpty());
        FUZZ_CHECK(!name.contains(QLatin1Char('/')));
        FUZZ_CHECK(!name.contains(QLatin1Char('\n')));
        FUZZ_CHECK(name != QStringLiteral(".") && name != QStringLiteral(".."));
    }

    // The listing's first two lines as a directory and a login directory.
    const QStringList lines = QString::fromUtf8(listing).split(QLatin1Char('\n'));
    const QString directory = lines.value(0);
    const QString entry = lines.value(1);
    checkAbsolute(kv::ftp::AbsoluteRemote(directory, entry));
    for (const QString& name : names)
        checkAbsolute(kv::ftp::AbsoluteRemote(kv::ftp::JoinRemote(directory, name), entry));
    return 0;
}
