/*
 * Runs upload-site and delete-site for a catalogue. The catalogue is opened, its settings are
 * loaded and the tool user is logged on. The site settings are then read, with the generate folder
 * replaced when --from is given. Upload first checks the site settings and stops at any refusal.
 * Either command then runs with a display that only prints each file stored or deleted and never
 * asks to stop. Bad arguments exit 2; engine errors, no logged-on user and any outcome other than
 * Done exit 1.
 */
#include "tools/catalogue/PublishCommands.h"

#include "tools/catalogue/ToolLogon.h"
#include "tools/catalogue/ToolResponder.h"

#include "common/FileOperations.h"
#include "data/Database.h"
#include "data/ProgramDataForm.h"
#include "data/SystemInfo.h"
#include "web/PageGeneration.h"
#include "web/upload/SiteCommands.h"

#include <QFileInfo>

#include <optional>

namespace kv::tools {

const char* const kPublishUsage =
    "       kestrelview-catalogue upload-site DIR [--from OUT]\n"
    "       kestrelview-catalogue delete-site DIR\n";

namespace {

struct PublishOptions {
    QString command;
    QString directory;
    QString from;
};

std::optional<PublishOptions> parse(const QStringList& arguments)
{
    // The command name is checked here, so parse alone rejects any other command.
    if (arguments.size() < 2 || !isPublishCommand(arguments[0]))
        return std::nullopt;
    // from stays empty unless --from is given.
    PublishOptions o{.command = arguments[0], .directory = arguments[1]};
    for (int i = 2; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (i + 1 >= arguments.size())
            return std::nullopt;
        // --from is allowed only for upload-site and must have a value; for delete-site it is a
        // usage error.
        if (a == u"--from" && o.command == u"upload-site")
            o.from = arguments[++i];
        else
            return std::nullopt;
    }
    return o;
}

// Prints each file sent or deleted.
class PrintingDisplay : public web::FtpDisplay {
public:
    explicit PrintingDisplay(QTextStream& out)
        : m_out(out)
    {
    }
    void showTitles(const QString&, const QString&, const QString&) override {}
    void setProcess(const QString&) override {}
    void setStatus(const QString&) override {}
    void showGauge(int) override {}
    void stepGauge() override {}
    void hideGauge() override {}
    void setFileBytes(qint64, qint64) override {}
    // Always true, so an upload or deletion cannot be stopped from this display.
    bool keepGoing() override { return true; }
    void fileStored(const QString& path) override { m_out << "Uploaded " << path << "\n" << Qt::flush; }
    void fileDeleted(const QString& path) override { m_out << "Deleted " << path << "\n" << Qt::flush; }

private:
    QTextStream& m_out;
};

}  // namespace

bool isPublishCommand(const QString& command) { return command == u"upload-site" || command == u"delete-site"; }

int runPublishCommand(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    const std::optional<PublishOptions> o = parse(arguments);
    if (!o) {
        err << "usage:" << QString::fromLatin1(kPublishUsage).mid(6);
        return 2;
    }
    // Installed outside the try block, so it also covers messages raised while the catalogue
    // opens.
    ToolResponder responder(err, true);
    common::ResponderScope scope(responder);
    try {
        data::TProgramDataForm dm;
        dm.setDatabase(data::Database::open(o->directory, false));
        dm.openTables(false);
        data::LoadSettings(dm.SettingsTable);
        // His right to publish was checked at logon.
        if (!LogonToolUser(dm)) {
            err << "kestrelview-catalogue: nobody is logged on\n";
            return 1;
        }
        web::SiteSettings settings = web::SiteSettingsFromSystem();
        if (!o->from.isEmpty())
            settings.generateLocation = common::AddTrailingBackslash(QFileInfo(o->from).absoluteFilePath());
        if (o->command == u"upload-site") {
            // Only a folder of its own is sent: never the home directory, a
            // picture folder or the catalogue.
            data::SystemInfo().GenerateLocation = settings.generateLocation;
            const QString refusal = web::CheckSiteSettings(dm, false);
            if (!refusal.isEmpty()) {
                err << "kestrelview-catalogue: " << refusal << "\n";
                return 1;
            }
        }
        PrintingDisplay display(out);
        const web::SiteOutcome outcome = o->command == u"upload-site" ? web::UploadSite(settings, display, {})
                                                                      : web::DeleteSite(settings, display, {});
        // Done is the only outcome that counts as success.
        if (outcome.result == web::SiteResult::Done)
            return 0;
        // A stopped command has shown its message through the responder.
        if (!outcome.message.isEmpty())
            err << "kestrelview-catalogue: " << common::messageDisplayText(outcome.message) << "\n";
        return 1;
    } catch (const data::EngineError& e) {
        err << "kestrelview-catalogue: " << e.errorStack().join(QStringLiteral("\n  ")) << "\n";
        return 1;
    }
}

}  // namespace kv::tools
