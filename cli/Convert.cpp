#include "cli/Convert.h"

#include "app/driver/Driver.h"
#include "core/Errors.h"
#include "steps/Structure.h"

#include <new>

namespace rastolin {

namespace {

// Prints nothing; a script reads the exit status.
class QuietHost : public Host {
public:
    explicit QuietHost(std::vector<std::string> files) : m_files(std::move(files)) {}
    std::vector<std::string> chooseInputFiles() override { return m_files; }

private:
    std::vector<std::string> m_files;
};

} // namespace

int convertCommand(const std::vector<std::string>& args, std::ostream& /*out*/, std::ostream& err)
{
    const std::string program = args.empty() ? std::string("rastolin-convert") : args.front();
    std::vector<std::string> reports(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (reports.empty()) {
        err << "Aufruf: rastolin-convert BERICHT...\n"
               "Wandelt Berichte in eine Ergebnisdatei und ein SQL-Skript um.\n";
        return kExitUsage;
    }

    JobState state;
    state.exchangeFilePath = exchangeFileFor(program);
    // One report is the command-line job; several are joined in order, as
    // when they are chosen together in the open dialog.
    if (reports.size() == 1)
        state.commandLineArgs = reports;
    QuietHost host(reports.size() == 1 ? std::vector<std::string>{} : reports);

    try {
        DoTheJob(state, host);
    } catch (const Abort& e) {
        err << "rastolin-convert: " << e.what() << '\n';
        return kExitFailed;
    } catch (const Error& e) {
        err << "rastolin-convert: " << e.what() << '\n';
        return kExitFailed;
    } catch (const std::bad_alloc&) {
        err << "rastolin-convert: Zu wenig Speicher für diesen Bericht.\n";
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace rastolin
