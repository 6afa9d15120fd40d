#include "cli/Convert.h"

#include "app/driver/Driver.h"
#include "app/driver/StreamJob.h"
#include "core/AtomicWrite.h"
#include "core/CodePage.h"
#include "core/Errors.h"
#include "steps/Structure.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <new>
#include <optional>
#include <sys/stat.h>

namespace rastolin {

namespace {

constexpr const char* kHelp =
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

struct Options {
    std::vector<std::string> reports;
    std::optional<std::string> result;
    std::string charset = "ANSI";
    std::optional<std::string> xch;
    bool noXch = false;
    bool normaliseCase = false;
    std::optional<std::string> schema;
    bool warn = true;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

struct UsageError {
    std::string message;
};

Options parse(const std::vector<std::string>& args)
{
    Options o;
    bool onlyReports = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (onlyReports || a.size() < 2 || a[0] != '-') {
            o.reports.push_back(a);
            continue;
        }
        if (a == "--") {
            onlyReports = true;
            continue;
        }
        std::string name = a;
        std::optional<std::string> inlineValue;
        if (a.compare(0, 2, "--") == 0) {
            const auto eq = a.find('=');
            if (eq != std::string::npos) {
                name = a.substr(0, eq);
                inlineValue = a.substr(eq + 1);
            }
        } else if (a.size() > 2) { // -oDATEI
            name = a.substr(0, 2);
            inlineValue = a.substr(2);
        }
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                throw UsageError{"Die Option " + name + " braucht einen Wert."};
            return args[++i];
        };
        auto flag = [&] {
            if (inlineValue)
                throw UsageError{"Die Option " + name + " nimmt keinen Wert."};
        };
        if (name == "-o" || name == "--result") {
            o.result = value();
        } else if (name == "--charset") {
            std::string v = value();
            for (auto& c : v)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (v != "ANSI" && v != "ASCII")
                throw UsageError{"--charset kennt nur ANSI oder ASCII, nicht „" + v + "“."};
            o.charset = v;
        } else if (name == "--xch") {
            o.xch = value();
        } else if (name == "--no-xch") {
            flag();
            o.noXch = true;
        } else if (name == "--case") {
            flag();
            o.normaliseCase = true;
        } else if (name == "--schema") {
            o.schema = value();
        } else if (name == "--no-warn") {
            flag();
            o.warn = false;
        } else if (name == "-q" || name == "--quiet") {
            flag();
            o.quiet = true;
        } else if (name == "-h" || name == "--help") {
            flag();
            o.help = true;
        } else if (name == "-V" || name == "--version") {
            flag();
            o.version = true;
        } else {
            throw UsageError{"Unbekannte Option „" + a + "“."};
        }
    }
    if (o.xch && o.noXch)
        throw UsageError{"--xch und --no-xch schließen sich aus."};
    return o;
}

std::string csvField(const std::string& s)
{
    if (s.find_first_of(",\"\r\n ") == std::string::npos)
        return s;
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

void writeSchema(const JobState& s, const std::string& path)
{
    writeFilesAtomically({{path, "Die Schemadatei", [&](OutputSink& sink) {
                               sink.write("column,start,length\n");
                               for (int k = 0; k < s.ColCount; ++k) {
                                   const auto& e = s.ColTable[k];
                                   sink.write(csvField(cp850ToUtf8(e.ColName)) + "," + std::to_string(e.ColPos) + ","
                                              + std::to_string(e.ColLen) + "\n");
                               }
                           }}});
}

const char* stepName(BoxId id)
{
    switch (id) {
    case BoxId::CheckBox1: return "ANFANG suchen";
    case BoxId::CheckBox4: return "ENDE suchen";
    case BoxId::CheckBox3: return "Rand entfernen";
    case BoxId::CheckBox5: return "Vorspann/Nachspann";
    case BoxId::CheckBox6: return "Kommentarzeilen";
    case BoxId::CheckBox7: return "Strukturanalyse";
    case BoxId::CheckBox8: return "Struktur anwenden";
    case BoxId::CheckBox10: return "Zeichensatz";
    case BoxId::CheckBox11: return "Groß-/Kleinschreibung";
    case BoxId::CheckBox9: return "Speichern";
    default: return nullptr;
    }
}

// Prints nothing, or on a terminal one line that it keeps rewriting.
class ConvertHost : public Host {
public:
    ConvertHost(std::vector<std::string> files, std::ostream* progress, double megabytes)
        : m_files(std::move(files)), m_progress(progress), m_megabytes(megabytes)
    {
    }
    ~ConvertHost() override { clear(); }

    std::vector<std::string> chooseInputFiles() override { return m_files; }
    void progressStep() override
    {
        ++m_steps;
        show();
    }
    void boxChanged(BoxId id, const BoxState& b) override
    {
        if (b.checked && b.enabled && stepName(id)) {
            m_step = stepName(id);
            show();
        }
    }
    // The one-pass job reports bytes read, not steps.
    void bytesRead(std::uint64_t done, std::uint64_t total)
    {
        if (!m_progress)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastShown < std::chrono::milliseconds(200))
            return;
        m_lastShown = now;
        m_step = "Umwandeln";
        m_percent = total ? static_cast<int>(done * 100 / total) : 0;
        m_megabytesDone = static_cast<double>(done) / (1024.0 * 1024.0);
        show();
    }
    void clear()
    {
        if (m_progress && m_shown) {
            *m_progress << "\r" << std::string(60, ' ') << "\r" << std::flush;
            m_shown = false;
        }
    }

private:
    void show()
    {
        if (!m_progress)
            return;
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        char line[96];
        const int percent = m_percent >= 0 ? m_percent : m_steps * 100 / StepCount;
        const double megabytes = m_percent >= 0 ? m_megabytesDone : m_megabytes;
        std::snprintf(line, sizeof line, "\r%-22s %3d %%  %7.1f MB/s", m_step, percent,
                      secs > 0 ? megabytes / secs : 0.0);
        *m_progress << line << std::flush;
        m_shown = true;
    }

    std::vector<std::string> m_files;
    std::ostream* m_progress;
    double m_megabytes;
    const char* m_step = "Laden";
    int m_steps = 0;
    int m_percent = -1; // of the bytes, in the one-pass job
    double m_megabytesDone = 0;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_lastShown{};
};

void reportSpill(const SpillReport& spill, std::ostream& err)
{
    if (spill.rows == 0)
        return;
    err << "rastolin-convert: Warnung: in " << spill.rows
        << (spill.rows == 1 ? " Datenzeile läuft" : " Datenzeilen läuft")
        << " ein Wert über eine Spaltengrenze und wird zerschnitten:\n";
    for (const auto& s : spill.samples)
        err << "  Datenzeile " << s.row << ": „" << cp850ToUtf8(s.left) << "“ | „" << cp850ToUtf8(s.right) << "“\n";
}

} // namespace

int convertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    Options o;
    try {
        o = parse(args);
    } catch (const UsageError& e) {
        err << "rastolin-convert: " << e.message << "\nHilfe: rastolin-convert --help\n";
        return kExitUsage;
    }
    if (o.help) {
        out << kHelp;
        return kExitOk;
    }
    if (o.version) {
        out << "rastolin-convert " << VersionText << "\n";
        return kExitOk;
    }
    if (o.reports.empty()) {
        err << "rastolin-convert: Kein Bericht angegeben.\nHilfe: rastolin-convert --help\n";
        return kExitUsage;
    }

    const std::string program = args.empty() ? std::string("rastolin-convert") : args.front();
    JobState state;
    state.exchangeFilePath = o.noXch ? std::string() : o.xch ? *o.xch : exchangeFileFor(program);
    state.label(LabelId::AscAnsLbl).caption = o.charset;
    state.caseInAutomatic = o.normaliseCase;
    state.spill.enabled = o.warn && !o.quiet;
    if (o.result) {
        state.ResultFileName = *o.result;
        state.resultChosen = true;
    }
    // One report is the command-line job; several are joined in order, as
    // when they are chosen together in the open dialog.
    if (o.reports.size() == 1)
        state.commandLineArgs = o.reports;

    double megabytes = 0;
    for (const auto& r : o.reports) {
        struct stat st {};
        if (::stat(r.c_str(), &st) == 0)
            megabytes += static_cast<double>(st.st_size) / (1024.0 * 1024.0);
    }
    ConvertHost host(o.reports.size() == 1 ? std::vector<std::string>{} : o.reports,
                     errIsTerminal && !o.quiet ? &err : nullptr, megabytes);

    try {
        // Without a window nobody sees the list between the steps, so the job
        // runs as one pass; only an unreadable exchange file needs the steps,
        // which report it where the window would.
        if (!runStreamingJob(state, o.reports,
                             [&](std::uint64_t done, std::uint64_t total) { host.bytesRead(done, total); }))
            DoTheJob(state, host);
        host.clear();
        if (o.schema)
            writeSchema(state, *o.schema);
    } catch (const Abort& e) {
        host.clear();
        err << "rastolin-convert: " << e.what() << '\n';
        return kExitFailed;
    } catch (const Error& e) {
        host.clear();
        err << "rastolin-convert: " << e.what() << '\n';
        return kExitFailed;
    } catch (const std::bad_alloc&) {
        host.clear();
        err << "rastolin-convert: Zu wenig Speicher für diesen Bericht.\n";
        return kExitFailed;
    }
    if (!o.quiet) {
        if (state.label(LabelId::InfoLbl).caption == kLengthWarning)
            err << "rastolin-convert: Warnung: " << kLengthWarning
                << " Ein Paar der Austauschdatei ändert die Länge eines Spaltennamens; die Spalten liegen dann "
                   "nicht mehr unter ihren Namen.\n";
        if (state.savedResultLines == std::size_t(0))
            err << "rastolin-convert: Warnung: Der Bericht ergab keine Zeilen. Die Ergebnisdatei ist leer, ein "
                   "SQL-Skript wurde nicht geschrieben.\n";
        reportSpill(state.spill, err);
    }
    return kExitOk;
}

} // namespace rastolin
