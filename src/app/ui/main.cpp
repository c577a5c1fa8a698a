#include "app/ProgramInfo.h"
#include "app/ui/Startup.h"
#include "common/ui/Application.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    // "--help" and "--version" answer without a window (and without a display).
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto information = kv::app::commandLineInformation(arguments)) {
        std::fputs(information->toLocal8Bit().constData(), stdout);
        return 0;
    }
    // Qt's FFmpeg media backend plays videos and sounds without relying on
    // GStreamer plugins that a machine may lack.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    kv::common::TApplication app(argc, argv);
    QStringList parameters = QCoreApplication::arguments();
    parameters.removeFirst();
    kv::app::Startup startup(parameters, kv::app::systemLocationFolders(), {});
    return startup.run();
}
