#include "Dialogs.h"
#include "QtNotes.h"
#include "TForm1.h"

#include "core/ConfigPaths.h"
#include "core/Signals.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// Qt would abort with its own English words when it finds no screen to
// connect to; a platform chosen by the user is left to Qt.
bool screenOrPlatformGiven(int argc, char** argv)
{
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    rastolin::installSignalCleanup();
    const bool reportsNamed = argc > 1;
    if (!screenOrPlatformGiven(argc, argv)) {
        if (!reportsNamed) {
            std::fputs("rastolin: Kein Bildschirm gefunden (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt). "
                       "Ohne Bildschirm wandelt „rastolin BERICHT …“ Berichte unbeaufsichtigt um.\n",
                       stderr);
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    holdBackQtNotes();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rastolin"));
    QGuiApplication::setDesktopFileName(QStringLiteral("rastolin"));
    installGermanQtTranslation();
    QStringList args = QApplication::arguments();
    args.removeFirst();
    const std::string exchangeFile =
        rastolin::exchangeFileLookup(QFile::encodeName(QApplication::applicationFilePath()).toStdString());
    TForm1 form(args, nullptr, QFile::decodeName(exchangeFile.c_str()));
    form.show();
    const int status = app.exec();
    return status != 0 ? status : form.exitStatus();
}
