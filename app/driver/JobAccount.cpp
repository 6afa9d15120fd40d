/*
 * Connects the line account to both ways of running a job. For a chain of stages, spliceAccount
 * hooks the account in behind the structure stage, with the check of totals and the list of
 * removed lines where asked for; recordAccount and checkedTotals read the outcome afterwards. For
 * a job that holds its list in memory, startAccount makes the account before loading, and
 * stageRejects writes the removed lines from it in one go.
 */
#include "app/driver/JobAccount.h"

#include "app/driver/StreamJob.h"
#include "core/Messages.h"

namespace rastolin {

Stage* JobChain::spliceAccount(const JobSettings& settings, const ChainOptions& options)
{
    // Every stage that removes lines tells the account; the account stage
    // takes what passed them all, before the rows are cut on another thread.
    for (Stage* st : {static_cast<Stage*>(&start), static_cast<Stage*>(&margin), static_cast<Stage*>(&headerTrailer),
                      static_cast<Stage*>(&comments), static_cast<Stage*>(&accounted)})
        st->setAccount(&account);
    // Read before connect overwrites it. A chain structure → X becomes structure → accounted → X,
    // or structure → accounted → totals → X with the check of totals.
    Stage* const after = structure.next();
    structure.connect(&accounted);
    Stage* tail = &accounted;
    if (options.checkTotals) {
        totals.emplace(structure.openTable(), settings.decimalMark);
        // The totals stage is both a listener of the account and a link in the chain, so it has to
        // exist before either connection is made.
        account.listen(&*totals);
        accounted.connect(&*totals);
        tail = &*totals;
    }
    tail->connect(after);
    if (options.rejects) {
        rejects.emplace(save.stageAlso(*options.rejects, std::string(kRejectsWhat)), account.summary(),
                        settings.reportPage);
        // The account is given a pointer to the member, so rejects must stay in place while lines
        // are streamed.
        account.streamTo(&*rejects);
    }
    // The last stage spliced in, behind which a caller can connect further ones.
    return tail;
}

void JobChain::recordAccount(JobFindings& findings)
{
    // Only a chain with a list of removed lines has something to flush to; the summary is recorded
    // either way.
    if (rejects)
        account.flushTo(*rejects);
    findings.account = account.summary();
}

std::size_t JobChain::checkedTotals(const JobSettings& settings) const
{
    // totals is filled only when spliceAccount ran with checkTotals; calling this without it would
    // dereference an empty optional.
    if (const auto wrong = totals->firstWrong()) {
        // The wrong total's line is turned into a report and a line within it, so that the message
        // fits a job of several reports.
        const auto place = account.summary().place(wrong->line);
        const std::string report =
            place.report == "-" ? std::string("der Standardeingabe") : "„" + std::string(place.report) + "“";
        throw Error("Die Summenzeile in Zeile " + std::to_string(place.line) + " von " + report
                    + " stimmt nicht mit den Datenzeilen überein: in der Spalte „"
                    + bytesForMessage(structure.openTable()[wrong->column].ColName, reportText(settings))
                    + "“ steht " + wrong->printed + ", die Datenzeilen seit der vorigen Summenzeile ergeben "
                    + wrong->sincePrevious + ", alle Datenzeilen bis dahin " + wrong->sinceFirst
                    + ". Es wird nichts geschrieben und nichts geladen.");
    }
    return totals->totalsChecked();
}

void startAccount(Job& job)
{
    job.account = std::make_unique<LineAccount>();
    // The account learns before the first line whether a list of removed lines is wanted, as
    // stageRejects can write only what was kept.
    job.account->keepEverything(job.chosenRejects.has_value());
}

void stageRejects(const Job& job, StagedFiles& files)
{
    // Does nothing for a job without such a list or before startAccount has made an account.
    if (!job.files.rejects || !job.account)
        return;
    RejectsWriter writer(files.add(*job.files.rejects, std::string(kRejectsWhat)), job.account->summary(),
                         job.settings.reportPage);
    job.account->writeTo(writer);
}

} // namespace rastolin
