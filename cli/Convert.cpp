#include "cli/Convert.h"

#include "app/driver/StreamJob.h"
#include "cli/Options.h"
#include "core/ConfigPaths.h"
#include "cli/Progress.h"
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
        o = parseOptions(args);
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
    state.exchangeFilePath = o.noXch ? std::string() : o.xch ? *o.xch : exchangeFileLookup(program);
    state.label(LabelId::AscAnsLbl).caption = o.charset;
    state.caseInAutomatic = o.normaliseCase;
    state.spill.enabled = o.warn && !o.quiet;
    if (o.result) {
        state.ResultFileName = *o.result;
        state.resultChosen = true;
    }
    ProgressLine host(errIsTerminal && !o.quiet ? &err : nullptr);

    try {
        // Without a window nobody sees the list between the steps, so the
        // stages run chained, over the reports as they are read.
        runStreamingJob(state, o.reports,
                        [&](std::uint64_t done, std::uint64_t total) { host.bytesRead(done, total); });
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
