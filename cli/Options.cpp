/*
 * Turns the command line into an Options value or throws a UsageError with a German message.
 * parseOptions runs getopt_long over its own copies of the arguments, fills the value option by
 * option, and checks the combinations once all options are read. spelled and nearestOption serve
 * the messages about options that getopt rejects. For a database URL it also notes in which
 * argument and at which byte a password stands; blankArguments later uses these places to
 * overwrite the program's real argv.
 */
#include "cli/Options.h"

#include "output/load/Loaders.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <optional>
#include <string_view>
#include <vector>

namespace rastolin {

// Printed as it stands by convertCommand. The defaults, value lists and exit statuses named here
// are set elsewhere in the code, so a change to an option has to be made in both places.
const char* const kHelp =
    "Aufruf: rastolin-convert [OPTIONEN] BERICHT...\n"
    "        rastolin-convert --each [-j N] [OPTIONEN] BERICHT...\n"
    "Wandelt den Ausdruck eines Spaltenberichts in eine Ergebnisdatei (Felder in\n"
    "Anführungszeichen, durch Kommas getrennt, Spaltenliste zuerst) und ein\n"
    "SQL-Skript daneben (eine Insert-Anweisung je Zeile). Mehrere Berichte werden\n"
    "in der angegebenen Reihenfolge zusammengefügt; der Bericht - ist die\n"
    "Standardeingabe (dann ist -o nötig).\n"
    "\n"
    "  -o, --result DATEI      Ergebnisdatei; das SQL-Skript kommt daneben mit der\n"
    "                          Endung .sql (Vorgabe: BERICHT_ext.txt neben dem\n"
    "                          ersten Bericht)\n"
    "      --oem 850|437       Codepage des Berichts (Vorgabe 850)\n"
    "      --charset ANSI|ASCII|UTF-8\n"
    "                          Zeichensatz des Ergebnisses: ANSI (Codepage 1252,\n"
    "                          Vorgabe), ASCII (die Codepage des Berichts) oder\n"
    "                          UTF-8, beide Dateien gleich\n"
    "      --xch DATEI         diese Austauschdatei statt der neben dem Programm\n"
    "      --no-xch            keine Austauschdatei\n"
    "      --case              Groß-/Kleinschreibung vor dem Speichern angleichen\n"
    "      --schema DATEI      die Spaltentabelle als CSV (column,start,length,\n"
    "                          mit --types type, result_name; 1-basiert, UTF-8)\n"
    "      --sql default|mysql|standard\n"
    "                          Form des SQL-Skripts: default (Werte in doppelten\n"
    "                          Anführungszeichen; SQLite, MariaDB mit\n"
    "                          NO_BACKSLASH_ESCAPES), mysql (Backslashes\n"
    "                          verdoppelt; MySQL, MariaDB), standard (Namen in\n"
    "                          doppelten, Werte in einfachen Anführungszeichen;\n"
    "                          PostgreSQL, SQLite, DuckDB)\n"
    "      --table NAME        Tabelle der Insert-Anweisungen (Vorgabe ABR33a)\n"
    "      --create-table      CREATE TABLE IF NOT EXISTS als erste Anweisung\n"
    "      --sqlite DB         die Zeilen zusätzlich in eine SQLite-Datenbank laden\n"
    "                          (alle in einer Transaktion oder keine)\n"
    "      --db URL            die Zeilen zusätzlich in eine Datenbank laden, alle\n"
    "                          in einer Transaktion oder keine:\n"
    "                          postgresql://BENUTZER@HOST/DB (jede Form, die libpq\n"
    "                          liest), mariadb://BENUTZER@HOST[:PORT]/DB\n"
    "                          (?socket=PFAD für einen Unix-Socket) oder\n"
    "                          sqlite:PFAD (wie --sqlite); die Tabelle wird\n"
    "                          angelegt, wenn es sie nicht gibt, Spalten werden\n"
    "                          nach Namen zugeordnet. Passwörter aus PGPASSWORD,\n"
    "                          ~/.pgpass oder den Optionsdateien von MariaDB; ein\n"
    "                          Passwort im URL sehen andere Benutzer des Rechners\n"
    "                          in der Prozessliste\n"
    "      --replace           mit --db/--sqlite: zuerst die Zeilen löschen, deren\n"
    "                          DVN die dieses Berichts ist (in derselben\n"
    "                          Transaktion), damit ein zweites Laden nichts\n"
    "                          verdoppelt\n"
    "      --no-files          mit --db/--sqlite: weder Ergebnisdatei noch SQL-Skript\n"
    "                          schreiben\n"
    "      --types             Zahlen und Datumsangaben als SQL-Typen (BIGINT,\n"
    "                          DECIMAL, DATE) in Skript, CREATE TABLE, Schema und\n"
    "                          Datenbank; leere Werte typisierter Spalten sind NULL.\n"
    "                          Der Bericht wird dazu zweimal gelesen. Auch Zahlen\n"
    "                          wie ,05  +0004,0  12,5%  $12,00 und Daten wie\n"
    "                          20261231, wo die ganze Spalte sie so zeigt\n"
    "      --decimal-point     mit --types oder --check-totals: Zahlen wie\n"
    "                          1,234.56 statt 1.234,56\n"
    "      --columns header|gaps\n"
    "                          wo die Spalten liegen: header (Vorgabe) wo die Namen\n"
    "                          der Kopfzeile beginnen; gaps an den Lücken, die\n"
    "                          Kopfzeile und alle Datenzeilen gemeinsam frei lassen\n"
    "                          (der Bericht wird dazu einmal mehr gelesen)\n"
    "      --layout DATEI      jede Zeile nach dieser Spaltentabelle schneiden, wie\n"
    "                          --schema sie schreibt; passt die Kopfzeile nicht mehr\n"
    "                          zu ihr, wird nichts geschrieben\n"
    "      --rejects DATEI     die entfernten Zeilen als CSV in UTF-8 (report,line,\n"
    "                          rule,text: Bericht, Zeile, Regel, die Zeile, wie\n"
    "                          sie im Bericht stand), zusammen mit den Dateien\n"
    "                          geschrieben\n"
    "      --stats             die Bilanz der Zeilen (gelesen, Datenzeilen,\n"
    "                          entfernt je Regel) immer ausgeben, nicht nur auf\n"
    "                          einem Terminal\n"
    "      --check-totals      die Summenzeilen des Berichts (Seitensummen,\n"
    "                          Überträge, Endsummen) gegen die Datenzeilen prüfen;\n"
    "                          stimmt eine nicht, wird nichts geschrieben. Der\n"
    "                          Bericht wird dazu zweimal gelesen\n"
    "      --each              jeden Bericht für sich umwandeln, statt sie\n"
    "                          zusammenzufügen\n"
    "  -j, --jobs N            so viele Prozessoren nutzen (Vorgabe: alle); mit\n"
    "                          --each so viele Berichte zugleich, die sich die\n"
    "                          Prozessoren teilen\n"
    "      --no-warn           keine Warnung bei Werten, die in die Nachbarspalte\n"
    "                          hineinlaufen\n"
    "  -q, --quiet             nur Fehler ausgeben\n"
    "  -h, --help              diese Hilfe\n"
    "  -V, --version           Version\n"
    "\n"
    "Exit-Status:\n"
    "  0  umgewandelt (Warnungen möglich)\n"
    "  1  Umwandlung fehlgeschlagen (Bericht nicht lesbar, Text nach einem NUL-Byte,\n"
    "     Austauschdatei nicht lesbar oder mit NUL-Byte, Datei nicht schreibbar,\n"
    "     unzulässige Spaltennamen, ein typisierter Wert, den die Datenbank nicht\n"
    "     hielte, eine Summe, die die Datenzeilen nicht ergeben, Laden in die\n"
    "     Datenbank abgelehnt); die Meldung sagt, was\n"
    "  2  falscher Aufruf\n";

namespace {

// Starts at 256, above any character code, so that in the switch a long option cannot be taken for
// a short one such as 'o'. spelled relies on the same limit.
enum LongOnly {
    kCharset = 256, kXch, kNoXch, kCase, kSchema, kNoWarn, kOem, kSql, kTable, kCreateTable, kSqlite, kEach, kDb,
    kTypes, kDecimalPoint, kReplace, kNoFiles, kColumns, kLayout, kRejects, kStats, kCheckTotals
};

// The null flag pointers make getopt_long return the last member, so options with a short form
// share its letter and its case. The row of zeros ends the table for getopt and also for the loop
// in nearestOption.
const option kLongOptions[] = {
    {"result", required_argument, nullptr, 'o'},
    {"charset", required_argument, nullptr, kCharset},
    {"xch", required_argument, nullptr, kXch},
    {"no-xch", no_argument, nullptr, kNoXch},
    {"case", no_argument, nullptr, kCase},
    {"schema", required_argument, nullptr, kSchema},
    {"no-warn", no_argument, nullptr, kNoWarn},
    {"oem", required_argument, nullptr, kOem},
    {"sql", required_argument, nullptr, kSql},
    {"table", required_argument, nullptr, kTable},
    {"create-table", no_argument, nullptr, kCreateTable},
    {"sqlite", required_argument, nullptr, kSqlite},
    {"each", no_argument, nullptr, kEach},
    {"db", required_argument, nullptr, kDb},
    {"types", no_argument, nullptr, kTypes},
    {"decimal-point", no_argument, nullptr, kDecimalPoint},
    {"replace", no_argument, nullptr, kReplace},
    {"no-files", no_argument, nullptr, kNoFiles},
    {"columns", required_argument, nullptr, kColumns},
    {"layout", required_argument, nullptr, kLayout},
    {"rejects", required_argument, nullptr, kRejects},
    {"stats", no_argument, nullptr, kStats},
    {"check-totals", no_argument, nullptr, kCheckTotals},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// How the user wrote the option that getopt complains about.
std::string spelled(const char* arg, int opt)
{
    // A long option is cut at its equals sign, so "--charset=x" is shown as "--charset". Short
    // options can stand together in one argument, as in -qz, so the single letter is taken from
    // opt, not from the argument.
    std::string a = arg ? arg : "";
    if (a.compare(0, 2, "--") == 0)
        return a.substr(0, a.find('='));
    return opt > 0 && opt < 256 ? std::string("-") + static_cast<char>(opt) : a;
}

// The long option closest to a mistyped one: at most one edit in a short
// name, a third of its letters in a long one (a swap of two letters counts
// as one edit). None when nothing is that close.
std::optional<std::string_view> nearestOption(std::string_view typed)
{
    // d[i][j] is the least number of edits that turns the first i letters of a into the first j
    // letters of b. The first row and column are pure insertions and deletions; every other cell
    // builds on cells already filled.
    auto distance = [](std::string_view a, std::string_view b) {
        std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
        for (std::size_t i = 0; i <= a.size(); ++i)
            d[i][0] = i;
        for (std::size_t j = 0; j <= b.size(); ++j)
            d[0][j] = j;
        for (std::size_t i = 1; i <= a.size(); ++i)
            for (std::size_t j = 1; j <= b.size(); ++j) {
                d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
                // Two neighbouring letters in swapped order cost one edit instead of two, so
                // "tabel" is 1 away from "table".
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        return d[a.size()][b.size()];
    };
    std::optional<std::string_view> best;
    // One more than the allowed distance, because the comparison below is strict. 5 typed letters
    // give 1 + 1 = 2, so one edit passes; 12 letters give 4 + 1 = 5, so four pass. Once a name is
    // found the limit drops to its distance, and of two equally close names the earlier in the
    // table stays.
    std::size_t bestDistance = std::max<std::size_t>(1, typed.size() / 3) + 1;
    for (const option* o = kLongOptions; o->name; ++o)
        if (const std::size_t k = distance(typed, o->name); k < bestDistance) {
            best = o->name;
            bestDistance = k;
        }
    return best;
}

} // namespace

// args[0] is the program and is not read as an option. getopt keeps its state in globals, so two
// threads must not run this at the same time. Where an option with a value is repeated, the last
// one counts, except for the databases, which are counted.
Options parseOptions(const std::vector<std::string>& args)
{
    Options o;
    // getopt wants writable strings and reorders the pointers it is given. The copies leave args
    // untouched, and as only pointers move, copies[k] still belongs to args[k] afterwards; the
    // password places depend on that.
    std::vector<std::string> copies(args);
    // getopt starts reading at index 1, so an entry for the program must be there even when args
    // is empty.
    if (copies.empty())
        copies.emplace_back("rastolin-convert");
    std::vector<char*> argv;
    // The pointers lead into the strings of copies, so from here on that vector must not grow or
    // change its strings.
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    // getopt keeps its place in globals: start afresh, and keep its English
    // messages to ourselves.
    optind = 0;
    opterr = 0;
    int databases = 0;
    for (;;) {
        // The leading colon makes getopt return ':' for a missing value and '?' for other faults,
        // so the two get different messages. Long names may be shortened as long as they stay
        // unique.
        const int c = getopt_long(argc, argv.data(), ":o:j:qhV", kLongOptions, nullptr);
        if (c == -1)
            break;
        // After a long option, getopt has moved past it (and past anything it
        // put behind it).
        const char* arg = optind > 0 && optind <= argc ? argv[optind - 1] : nullptr;
        switch (c) {
        case 'o': o.result = optarg; break;
        case kCharset: {
            std::string v = optarg;
            // Upper case throughout, so that "utf-8" and "Ansi" are accepted too. The cast to
            // unsigned char is needed because toupper is undefined for negative values, which
            // bytes above 127 are where char is signed.
            for (auto& ch : v)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            if (v == "UTF8")
                v = "UTF-8";
            if (v == "ANSI")
                o.charset = TargetCharset::Ansi;
            else if (v == "ASCII")
                o.charset = TargetCharset::Ascii;
            else if (v == "UTF-8")
                o.charset = TargetCharset::Utf8;
            else
                throw UsageError{"--charset kennt nur ANSI, ASCII oder UTF-8, nicht „" + v + "“."};
            break;
        }
        case kXch: o.xch = optarg; break;
        case kNoXch: o.noXch = true; break;
        case kCase: o.normaliseCase = true; break;
        case kSchema: o.schema = optarg; break;
        case kNoWarn: o.warn = false; break;
        case kOem: {
            const auto page = oemPageFromName(optarg);
            if (!page)
                throw UsageError{"--oem kennt nur 850 oder 437, nicht „" + std::string(optarg) + "“."};
            o.oem = *page;
            break;
        }
        case kSql: {
            // Compared in lower case, while the message below quotes optarg as the user typed it.
            std::string v = optarg;
            for (auto& ch : v)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            const auto dialect = sqlDialectFromName(v);
            if (!dialect)
                throw UsageError{"--sql kennt nur default, mysql oder standard, nicht „" + std::string(optarg) + "“."};
            o.dialect = *dialect;
            break;
        }
        case kTable: o.table = optarg; break;
        case kCreateTable: o.createTable = true; break;
        case kSqlite:
            // --sqlite and --db fill the same member, so a second one would replace the first
            // without a trace. The counter is what lets the check after the loop refuse that.
            o.database = DbTarget::sqliteFile(optarg);
            ++databases;
            break;
        case kEach: o.each = true; break;
        case kDb:
            try {
                o.database = parseDbTarget(optarg);
            } catch (const DbTargetError& e) {
                throw UsageError{e.what()};
            }
            ++databases;
            for (std::size_t k = 0; k < copies.size(); ++k)
                if (optarg >= copies[k].data() && optarg < copies[k].data() + copies[k].size())
                    for (const auto& [at, length] : o.database->passwordPlaces())
                        o.passwords.push_back(
                            {k, static_cast<std::size_t>(optarg - copies[k].data()) + at, length});
            break;
        case kTypes: o.types = true; break;
        case kDecimalPoint: o.decimalMark = DecimalMark::Point; break;
        case kReplace: o.replace = true; break;
        case kNoFiles: o.noFiles = true; break;
        case kColumns:
            // Unlike --charset and --sql, the value must be written exactly in lower case.
            if (std::string_view(optarg) != "gaps" && std::string_view(optarg) != "header")
                throw UsageError{"--columns kennt nur header oder gaps, nicht „" + std::string(optarg) + "“."};
            o.gaps = std::string_view(optarg) == "gaps";
            break;
        case kLayout: o.layout = optarg; break;
        case kRejects: o.rejects = optarg; break;
        case kStats: o.stats = true; break;
        case kCheckTotals: o.checkTotals = true; break;
        case 'j': {
            char* end = nullptr;
            const long n = std::strtol(optarg, &end, 10);
            // Refuses an empty value, trailing characters as in "4x", and anything outside the
            // range. A number too large for long comes back as LONG_MAX and fails the upper limit
            // too. What passes fits an int and is not 0, the value that means no -j.
            if (!*optarg || *end || n < 1 || n > 256)
                throw UsageError{"-j braucht eine Zahl von 1 bis 256, nicht „" + std::string(optarg) + "“."};
            o.jobs = static_cast<int>(n);
            break;
        }
        case 'q': o.quiet = true; break;
        case 'h': o.help = true; break;
        case 'V': o.version = true; break;
        case ':': throw UsageError{"Die Option " + spelled(arg, optopt) + " braucht einen Wert."};
        default: {
            // For a long option that takes no value getopt sets optopt to the option's own code,
            // for an unknown one to 0. So "--stats=1" is told that it takes no value, while
            // "--stat5=1" goes on to the message about an unknown option.
            const std::string a = arg ? arg : "";
            if (optopt != 0 && a.compare(0, 2, "--") == 0 && a.find('=') != std::string::npos)
                throw UsageError{"Die Option " + spelled(arg, optopt) + " nimmt keinen Wert."};
            // Suggestions are made for long options only. The two dashes are taken off first,
            // since the names in the table have none and each dash would count as an edit.
            const std::string typed = spelled(arg, optopt);
            std::string message = "Unbekannte Option „" + typed + "“.";
            if (typed.compare(0, 2, "--") == 0)
                if (const auto near = nearestOption(std::string_view(typed).substr(2)))
                    message += " Meinten Sie --" + std::string(*near) + "?";
            throw UsageError{message};
        }
        }
    }
    // By now getopt has moved the arguments that are no options to the end, in their given order,
    // so options may also stand after reports. The order matters because it is the one in which
    // the reports are joined.
    for (int i = optind; i < argc; ++i)
        o.reports.emplace_back(argv[i]);
    // The combinations are checked only here because options may come in any order; inside the
    // loop a later option could still change the outcome.
    if (o.xch && o.noXch)
        throw UsageError{"--xch und --no-xch schließen sich aus."};
    if (databases > 1)
        throw UsageError{"Es wird nur in eine Datenbank geladen; --db und --sqlite gehen nur einmal."};
    // Asked before any report is read, so a missing engine stops the run at once and not after a
    // long conversion.
    if (o.database)
        if (const auto missing = engineMissing(*o.database))
            throw UsageError{*missing};
    // These options each name a single target, which several independent jobs would all have to
    // write to.
    if (o.each && (o.result || o.schema || o.database))
        throw UsageError{"Mit --each bekommt jeder Bericht seine eigenen Dateien; -o, --schema, --sqlite und --db "
                         "gehen dabei nicht."};
    if (o.each && o.rejects)
        throw UsageError{"Mit --each bekommt jeder Bericht seine eigenen Dateien; eine Liste der entfernten Zeilen "
                         "(--rejects) für alle geht dabei nicht."};
    // Both options mean something only for a load. If both are given without a database, the
    // message names --replace.
    if ((o.replace || o.noFiles) && !o.database)
        throw UsageError{std::string(o.replace ? "--replace" : "--no-files")
                         + " gilt nur, wenn in eine Datenbank geladen wird (--db oder --sqlite)."};
    // Tests the flag and not whether --columns was given, so "--columns header" together with
    // --layout passes.
    if (o.gaps && o.layout)
        throw UsageError{"--columns gaps und --layout schließen sich aus: die Spalten kommen aus den Lücken oder aus "
                         "der Tabelle."};
    if (o.decimalMark == DecimalMark::Point && !o.types && !o.checkTotals)
        throw UsageError{"--decimal-point gilt nur mit --types."};
    // SQLite is left out of this refusal; it applies to the engines reached over a connection.
    if (o.database && o.database->engine != SqlDatabase::Sqlite && o.charset == TargetCharset::Ascii)
        throw UsageError{"Mit --db geht --charset ASCII nicht: PostgreSQL und MariaDB kennen die Codepages 850 und "
                         "437 des Berichts nicht als Zeichensatz einer Verbindung."};
    // What a table name may contain is judged by the SQL form, so this waits until --sql is known,
    // wherever it stood. The default name goes through the same check.
    if (const auto problem = checkName(o.table, o.dialect))
        throw UsageError{nameProblemMessage(*problem, NameRole::Table, TextCode::Utf8)};
    return o;
}

// argv must hold the same arguments in the same order as the args given to parseOptions, since the
// places are indexes and offsets into those.
void blankArguments(int argc, char** argv, const std::vector<ArgumentBytes>& places)
{
    // A place outside the arguments, or running past the end of its string, is skipped, so memset
    // stays within the string. Writing x and not a null byte keeps the length, so a second place
    // in the same argument still passes the test.
    for (const ArgumentBytes& p : places)
        if (p.argument < static_cast<std::size_t>(argc) && p.offset + p.length <= std::strlen(argv[p.argument]))
            std::memset(argv[p.argument] + p.offset, 'x', p.length);
}

} // namespace rastolin
