// The help context table on any text: every topic it keeps must lie inside
// the guide folder, and writing the kept topics back as a table must read
// to the same topics with nothing refused.
#include "FuzzCheck.h"

#include "common/HelpGuide.h"

#include <QDir>

#include <cstddef>
#include <cstdint>

namespace {

const QString kGuideFolder = QStringLiteral("/guide/help/");

bool staysInGuide(const kv::common::HelpTopic& topic)
{
    if (topic.page.isEmpty() || QDir::isAbsolutePath(topic.page))
        return false;
    const QString file = kv::common::HelpTopicUrl(kGuideFolder, {{1, topic}}, 1).toLocalFile();
    const QString cleaned = QDir::cleanPath(file);
    return cleaned == QDir::cleanPath(kGuideFolder) || cleaned.startsWith(kGuideFolder);
}

QByteArray asTable(const kv::common::HelpContexts& contexts)
{
    QByteArray table;
    for (auto it = contexts.cbegin(); it != contexts.cend(); ++it) {
        // Always with the "#": a page may end in a space only before one.
        const QString target = it->page + QLatin1Char('#') + it->anchor;
        table += QString::number(it.key()).toUtf8() + '\t' + target.toUtf8() + '\t' + it->title.toUtf8() + '\n';
    }
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    int rejected = -1;
    const kv::common::HelpContexts contexts = kv::common::ReadHelpContexts(text, &rejected);
    FUZZ_CHECK(rejected >= 0);
    FUZZ_CHECK(contexts.size() + rejected <= text.count('\n') + 1);
    for (auto it = contexts.cbegin(); it != contexts.cend(); ++it) {
        FUZZ_CHECK(it.key() > 0);
        FUZZ_CHECK(!it->anchor.contains(QLatin1Char('#')));
        FUZZ_CHECK(!it->page.contains(QLatin1Char('#')));
        FUZZ_CHECK(staysInGuide(*it));
    }

    int rejectedAgain = -1;
    const kv::common::HelpContexts again = kv::common::ReadHelpContexts(asTable(contexts), &rejectedAgain);
    FUZZ_CHECK(rejectedAgain == 0);
    FUZZ_CHECK(again.size() == contexts.size());
    for (auto it = contexts.cbegin(); it != contexts.cend(); ++it) {
        const auto read = again.constFind(it.key());
        FUZZ_CHECK(read != again.cend());
        FUZZ_CHECK(read->page == it->page && read->anchor == it->anchor && read->title == it->title);
    }
    return 0;
}
