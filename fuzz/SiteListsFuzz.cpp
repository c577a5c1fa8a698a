// The lists of files a site keeps: the generated list in the generate
// directory and the uploaded list an FTP server sends back. What must hold:
// a list is trusted only when every path it names stays inside the site
// (relative, no "..", "." or empty part, no "\", drive or control
// character), so removing the listed files cannot reach anything else; a
// refused list names no file; a trusted list written back reads the same.
#include "FuzzCheck.h"

#include "web/site/SiteLists.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

void checkList(const kv::web::ParsedSiteList& list, bool withUsers)
{
    if (!list.refusal.isEmpty()) {
        FUZZ_CHECK(list.files.empty());
        return;
    }
    QStringList paths;
    for (const auto& [path, user] : list.files) {
        FUZZ_CHECK(kv::web::IsSitePath(path));
        FUZZ_CHECK(!path.startsWith(QLatin1Char('/')));
        for (const QString& part : path.split(QLatin1Char('/')))
            FUZZ_CHECK(!part.isEmpty() && part != QStringLiteral("..") && part != QStringLiteral("."));
        FUZZ_CHECK(withUsers || user == -1);
        paths << path;
    }
    const kv::web::ParsedSiteList again = withUsers
                                              ? kv::web::ParseGeneratedList(kv::web::GeneratedListBytes(list.files))
                                              : kv::web::ParseUploadedList(kv::web::UploadedListBytes(paths));
    FUZZ_CHECK(again.refusal.isEmpty());
    FUZZ_CHECK(again.files == list.files);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The input as it stands, and behind each list's first line, so that the
    // fuzzer reaches the entries without having to find the header.
    for (const QByteArray& candidate : {bytes, QByteArray("Kestrelview generated files 1\n") + bytes,
                                        QByteArray("Kestrelview uploaded files 1\n") + bytes}) {
        checkList(kv::web::ParseGeneratedList(candidate), true);
        checkList(kv::web::ParseUploadedList(candidate), false);
    }
    return 0;
}
