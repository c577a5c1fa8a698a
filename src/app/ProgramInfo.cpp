/*
 * Answers the informational command-line parameters before any window opens. versionText gives the
 * build's version macro as text. commandLineInformation scans the parameters in order and returns
 * either the version line or the usage text, or nothing, in which case start-up goes on.
 */
#include "app/ProgramInfo.h"

namespace kv::app {

QString versionText() { return QStringLiteral(KV_VERSION); }

std::optional<QString> commandLineInformation(const QStringList& parameters)
{
    // The first matching parameter wins, so "--help --version" prints only the usage text. The
    // comparisons are case-sensitive, unlike the upper-cased switches of parseCommandLine.
    for (const QString& p : parameters) {
        if (p == u"--version")
            return QStringLiteral("Kestrelview %1\n").arg(versionText());
        if (p == u"--help" || p == u"-h" || p == u"-?" || p == u"/?") {
            return QStringLiteral(
                       "Kestrelview %1: a catalogue of pictures for a household, a club or a small office.\n"
                       "\n"
                       "usage: kestrelview [Reset] [-R] [-S]\n"
                       "  -R, /R     forget the saved position and size of every window\n"
                       "  -S, /S     start without the splash window\n"
                       "  Reset      (first parameter only) offer \"Clear Database\" in the File menu\n"
                       "  --help     print this text and end\n"
                       "  --version  print the version and end\n"
                       "\n"
                       "The catalogue is the one named by DatabaseLocation= in Kestrelview.ini in the\n"
                       "current directory; without it the default catalogue under the data folder\n"
                       "(~/.local/share/Kestrelview/Database), made on the first start.\n"
                       "kestrelview-catalogue works on a catalogue from the command line.\n")
                .arg(versionText());
        }
    }
    // Nothing matched, which includes an empty parameter list.
    return std::nullopt;
}

}  // namespace kv::app
