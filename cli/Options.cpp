#include "cli/Options.h"

#include <cctype>
#include <getopt.h>

namespace rastolin {

const char* const kHelp =
    "Aufruf: rastolin-convert [OPTIONEN] BERICHT...\n"
    "Wandelt den Ausdruck eines Spaltenberichts in eine Ergebnisdatei (Felder in\n"
    "Anführungszeichen, durch Kommas getrennt, Spaltenliste zuerst) und ein\n"
    "SQL-Skript daneben (eine Insert-Anweisung je Zeile). Mehrere Berichte werden\n"
    "in der angegebenen Reihenfolge zusammengefügt.\n"
    "\n"
    "  -o, --result DATEI      Ergebnisdatei; das SQL-Skript kommt daneben mit der\n"
    "                          Endung .sql (Vorgabe: BERICHT_ext.txt neben dem\n"
    "                          ersten Bericht)\n"
    "      --charset ANSI|ASCII\n"
    "                          Zeichensatz der Umlaute im Ergebnis (Vorgabe ANSI)\n"
    "      --xch DATEI         diese Austauschdatei statt der neben dem Programm\n"
    "      --no-xch            keine Austauschdatei\n"
    "      --case              Groß-/Kleinschreibung vor dem Speichern angleichen\n"
    "      --schema DATEI      die Spaltentabelle als CSV (column,start,length,\n"
    "                          1-basiert, UTF-8) schreiben\n"
    "      --no-warn           keine Warnung bei Werten, die in die Nachbarspalte\n"
    "                          hineinlaufen\n"
    "  -q, --quiet             nur Fehler ausgeben\n"
    "  -h, --help              diese Hilfe\n"
    "  -V, --version           Version\n"
    "\n"
    "Exit-Status:\n"
    "  0  umgewandelt (Warnungen möglich)\n"
    "  1  Umwandlung fehlgeschlagen (Bericht nicht lesbar, Text nach einem NUL-Byte,\n"
    "     Austauschdatei nicht lesbar, Datei nicht schreibbar, unzulässige\n"
    "     Spaltennamen); die Meldung sagt, was\n"
    "  2  falscher Aufruf\n";

namespace {

enum LongOnly { kCharset = 256, kXch, kNoXch, kCase, kSchema, kNoWarn };

const option kLongOptions[] = {
    {"result", required_argument, nullptr, 'o'},
    {"charset", required_argument, nullptr, kCharset},
    {"xch", required_argument, nullptr, kXch},
    {"no-xch", no_argument, nullptr, kNoXch},
    {"case", no_argument, nullptr, kCase},
    {"schema", required_argument, nullptr, kSchema},
    {"no-warn", no_argument, nullptr, kNoWarn},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// How the user wrote the option that getopt complains about.
std::string spelled(const char* arg, int opt)
{
    std::string a = arg ? arg : "";
    if (a.compare(0, 2, "--") == 0)
        return a.substr(0, a.find('='));
    return opt > 0 && opt < 256 ? std::string("-") + static_cast<char>(opt) : a;
}

} // namespace

Options parseOptions(const std::vector<std::string>& args)
{
    Options o;
    std::vector<std::string> copies(args);
    if (copies.empty())
        copies.emplace_back("rastolin-convert");
    std::vector<char*> argv;
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    // getopt keeps its place in globals: start afresh, and keep its English
    // messages to ourselves.
    optind = 0;
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv.data(), ":o:qhV", kLongOptions, nullptr);
        if (c == -1)
            break;
        // After a long option, getopt has moved past it (and past anything it
        // put behind it).
        const char* arg = optind > 0 && optind <= argc ? argv[optind - 1] : nullptr;
        switch (c) {
        case 'o': o.result = optarg; break;
        case kCharset: {
            std::string v = optarg;
            for (auto& ch : v)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            if (v != "ANSI" && v != "ASCII")
                throw UsageError{"--charset kennt nur ANSI oder ASCII, nicht „" + v + "“."};
            o.charset = v;
            break;
        }
        case kXch: o.xch = optarg; break;
        case kNoXch: o.noXch = true; break;
        case kCase: o.normaliseCase = true; break;
        case kSchema: o.schema = optarg; break;
        case kNoWarn: o.warn = false; break;
        case 'q': o.quiet = true; break;
        case 'h': o.help = true; break;
        case 'V': o.version = true; break;
        case ':': throw UsageError{"Die Option " + spelled(arg, optopt) + " braucht einen Wert."};
        default: {
            const std::string a = arg ? arg : "";
            if (optopt != 0 && a.compare(0, 2, "--") == 0 && a.find('=') != std::string::npos)
                throw UsageError{"Die Option " + spelled(arg, optopt) + " nimmt keinen Wert."};
            throw UsageError{"Unbekannte Option „" + spelled(arg, optopt) + "“."};
        }
        }
    }
    for (int i = optind; i < argc; ++i)
        o.reports.emplace_back(argv[i]);
    if (o.xch && o.noXch)
        throw UsageError{"--xch und --no-xch schließen sich aus."};
    return o;
}

} // namespace rastolin
