/*
 * Starts the window program and turns its outcome into the exit status. A help or version request
 * is answered first and ends the run. Otherwise the environment and arguments decide which Qt
 * platform is used, and this has to be settled before QApplication is constructed. The remaining
 * arguments go to the form as reports, and the event loop runs until it ends.
 */
#include "Dialogs.h"
#include "QtNotes.h"
#include "TForm1.h"

#include "app/driver/Job.h"
#include "core/ConfigPaths.h"
#include "core/Signals.h"

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

const char* const kHelp =
    "Aufruf: rastolin [BERICHT...]\n"
    "Das Fenster von Rastolin: wandelt den Ausdruck eines Spaltenberichts in eine\n"
    "Ergebnisdatei und ein SQL-Skript daneben um und zeigt den Text nach jedem\n"
    "Schritt. Ohne BERICHT öffnet sich das Fenster leer; Berichte wählt man unter\n"
    "„Daten-Quelle“ oder zieht sie auf das Fenster. Genannte Berichte wandelt es\n"
    "gleich nach dem Öffnen um, mehrere zusammengefügt, und schließt sich, sobald\n"
    "beide Dateien geschrieben sind. Ohne Bildschirm geschieht das unbeaufsichtigt;\n"
    "ein Fehler steht dann auf der Standardfehlerausgabe.\n"
    "\n"
    "  -h, --help              diese Hilfe\n"
    "  -V, --version           Version\n"
    "\n"
    "Jedes andere Argument ist ein Bericht, auch eines, das mit - beginnt.\n"
    "Umwandeln ohne Fenster und mit allen Optionen: rastolin-convert --help.\n"
    "Ausführlich: man rastolin\n";

bool named(int argc, char** argv, std::string_view shortName, std::string_view longName)
{
    // Whole arguments are compared, at any position after the program name: "rastolin a.txt -V"
    // prints the version and converts nothing.
    return std::any_of(argv + 1, argv + argc, [&](const char* a) { return a == shortName || a == longName; });
}

// Help or version, as the converter gives them: before any window or display.
// Nothing but these four is an option, so a report's name stays a report.
std::optional<int> answerOption(int argc, char** argv)
{
    if (named(argc, argv, "-h", "--help"))
        std::fputs(kHelp, stdout);
    else if (named(argc, argv, "-V", "--version"))
        std::printf("rastolin %.*s\n", static_cast<int>(rastolin::VersionText.size()), rastolin::VersionText.data());
    else
        return std::nullopt;
    // Output may sit in the buffer until here, so a failed write, such as to a full disk, can
    // first show in the flush; it gives status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as not set.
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
    if (const auto status = answerOption(argc, argv))
        return *status;
    const bool reportsNamed = argc > 1;
    if (!screenOrPlatformGiven(argc, argv)) {
        if (!reportsNamed) {
            std::fputs("rastolin: Kein Bildschirm gefunden (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt). "
                       "Ohne Bildschirm wandelt „rastolin BERICHT …“ Berichte unbeaufsichtigt um.\n",
                       stderr);
            return 1;
        }
        // QApplication reads this variable in its constructor, so setting it later would have no
        // effect.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    holdBackQtNotes();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rastolin"));
    QGuiApplication::setDesktopFileName(QStringLiteral("rastolin"));
    installGermanQtTranslation();
    // Taken from Qt rather than argv: QApplication has removed the options it knows, so "-platform
    // xcb a.txt" leaves only a.txt once the program name is dropped.
    QStringList args = QApplication::arguments();
    args.removeFirst();
    // applicationFilePath needs the QApplication to exist. The path goes through the lookup as
    // bytes in the file system's encoding and is decoded again for the form.
    const std::string exchangeFile =
        rastolin::exchangeFileLookup(QFile::encodeName(QApplication::applicationFilePath()).toStdString());
    TForm1 form(args, nullptr, QFile::decodeName(exchangeFile.c_str()));
    form.show();
    const int status = app.exec();
    // A failed batch job leaves the loop to end normally with 0 when the user closes the window;
    // the form's status then still reports 1 to the caller.
    return status != 0 ? status : form.exitStatus();
}
