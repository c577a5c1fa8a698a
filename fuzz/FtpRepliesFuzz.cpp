// What an FTP server says on the control channel, as the client reads it:
// the lines of its replies, a negative one becoming the error the user
// sees, and the login directory it reports, below which
// relative paths are placed. The input is a conversation, one line a line.
// What must hold: a negative reply taken is a whole reply line (a 4xx or
// 5xx code first), trimmed; a continuation line of a reply is never taken
// for one; any login directory gives absolute paths from the root.
#include "FuzzCheck.h"

#include "ftp/RemotePath.h"

#include <cstddef>
#include <cstdint>

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

void checkReply(const QByteArray& line, const QString& reply)
{
    if (reply.isEmpty())
        return;
    FUZZ_CHECK(reply == reply.trimmed());
    FUZZ_CHECK(reply.size() >= 3 && isDigit(reply.at(0)) && isDigit(reply.at(1)) && isDigit(reply.at(2)));
    FUZZ_CHECK(reply.at(0) == u'4' || reply.at(0) == u'5');
    FUZZ_CHECK(reply.size() == 3 || reply.at(3) == u' ' || reply.at(3) == u'-');
    FUZZ_CHECK(!reply.contains(u'\n'));
    // A line that does not start with its code is part of a longer reply.
    FUZZ_CHECK(line.startsWith(reply.left(3).toLatin1()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kv::ftp;
    const QByteArray conversation(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& piece : conversation.split('\n')) {
        const QByteArray line = piece + '\n';  // as the server's line arrives
        const QString reply = NegativeReplyLine(line);
        checkReply(line, reply);
        // The reply with a blank before it is a continuation line.
        FUZZ_CHECK(NegativeReplyLine(' ' + line).isEmpty());
    }

    // The first line as the login directory a PWD reply gave.
    const QString entry = QString::fromUtf8(conversation.left(conversation.indexOf('\n')));
    for (const QString& directory : {QString(), QStringLiteral("site"), entry}) {
        const QString path = AbsoluteRemote(directory, entry);
        FUZZ_CHECK(path.startsWith(u'/'));
        FUZZ_CHECK(!path.contains(QStringLiteral("//")));
        FUZZ_CHECK(path == QStringLiteral("/") || !path.endsWith(u'/'));
    }
    return 0;
}
