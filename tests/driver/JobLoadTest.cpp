// A load as part of a job, through either job: the window's, step by step
// over the list, which loads once its settings name a database, and the
// one-pass job of the converter. Both commit the files before the database.
#include "TestUtil.h"
#include "app/driver/StreamJob.h"
#include "core/Recode.h"
#include "core/RowFormat.h"
#include "output/load/Engines.h"
#include "output/load/Loaders.h"
#include "sql/SqliteDb.h"

#include <gtest/gtest.h>

using namespace rastolin;
using Rows = std::vector<test::DbRow>;

namespace {

enum class Run { WindowJob, StreamingJob };

class JobLoads : public testing::TestWithParam<Run> {
protected:
    void SetUp() override
    {
        registerBuiltEngines();
        test::writeFile(report, test::readFile(test::dataFile("e2e/Mai.lst")));
    }

    JobSettings loading()
    {
        JobSettings s;
        s.load = LoadSettings{.target = DbTarget::sqliteFile(db)};
        return s;
    }
    JobFindings run(const JobSettings& settings)
    {
        if (GetParam() == Run::WindowJob) {
            Job job;
            job.settings = settings;
            test::RecordingHost h;
            h.filesToChoose = {report};
            runJob(job, h);
            return job.findings;
        }
        JobFindings found;
        runStreamingJob(settings, JobFiles::of({report}, std::nullopt, std::nullopt, settings.load), found);
        return found;
    }

    test::TempDir dir;
    std::string report = dir.file("Mai.lst");
    std::string db = dir.file("k.db");
};

// The rows of a result file in code page 1252, each value as its field in
// UTF-8, as SQLite gets it; the column list names the table's columns.
Rows resultRows(const std::string& text)
{
    Rows rows;
    std::size_t start = text.find("\r\n") + 2;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::vector<std::string> fields;
        EXPECT_TRUE(splitRow(std::string_view(text).substr(start, end - start), fields));
        for (auto& f : fields) {
            std::string utf8;
            appendAsUtf8(utf8, f, TextCode::Ansi1252);
            f = utf8;
        }
        rows.push_back(fields);
    }
    return rows;
}

} // namespace

TEST_P(JobLoads, TheRowsOfTheResultFileGoIntoTheDatabase)
{
    const JobFindings found = run(loading());
    ASSERT_TRUE(found.loaded);
    EXPECT_EQ(found.loaded->read, 6u);
    const Rows stored = test::SqliteDb(db).rows("SELECT * FROM ABR33a ORDER BY rowid");
    EXPECT_EQ(stored, resultRows(test::readFile(dir.file("Mai_lst.txt"))));
    EXPECT_EQ(stored[0][1], "Mai_lst");
}

// A refused script is the script's alone: the result file and the database
// both get the new rows, so that they agree, and the earlier script goes.
TEST_P(JobLoads, ARefusedScriptLeavesResultAndDatabaseAgreeing)
{
    run(loading());
    test::writeFile(dir.file("Mai_lst.sql"), "earlier script\r\n");
    test::writeFile(report, "ANFANG\r\nKTONR NAME\r\n1     X\\\r\nENDE\r\n");
    JobSettings settings = loading();
    settings.table = "Neu";
    EXPECT_THROW(run(settings), ScriptRefusedError);
    const std::string result = test::readFile(dir.file("Mai_lst.txt"));
    EXPECT_EQ(result, "Sel,DVN,KTONR,NAME\r\n\"\",\"Mai_lst\",\"1\",\"X\\\"\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("Mai_lst.sql")));
    EXPECT_EQ(test::SqliteDb(db).rows("SELECT * FROM Neu"), resultRows(result));
}

// The report's rows reach SQLite as UTF-8 whatever the files are written in,
// under a DVN and in a table whose names are not report text: Müller.lst
// gives Müller_lst in every charset, and --replace finds it again.
TEST_P(JobLoads, SqliteGetsUtf8AndNamesAsTheFileSystemGivesThem)
{
    const std::string mueller = dir.file("M\xc3\xbcller.lst");
    std::filesystem::rename(report, mueller);
    report = mueller;
    for (const auto charset : {TargetCharset::Ansi, TargetCharset::Utf8, TargetCharset::Ascii}) {
        JobSettings settings = loading();
        settings.charset = charset;
        settings.table = "Best\xc3\xa4nde";
        settings.load->replace = true;
        run(settings);
    }
    EXPECT_EQ(test::SqliteDb(db).rows("SELECT DVN, CAST(count(*) AS TEXT), CAST(sum(NAME = 'M\xc3\xbcller GmbH') AS TEXT) "
                                      "FROM \"Best\xc3\xa4nde\" GROUP BY DVN"),
              (Rows{{"M\xc3\xbcller_lst", "6", "1"}}));
}

// A build without the engine refuses the load by name before a file is
// written.
TEST_P(JobLoads, AnEngineThisBuildLacksIsRefused)
{
    faults::hideEngine(SqlDatabase::Sqlite);
    try {
        run(loading());
        ADD_FAILURE() << "loaded without the engine";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "In SQLite („sqlite:" + db + "“) kann dieses Programm nicht laden: es wurde ohne libsqlite3 gebaut.");
    }
    faults::hideEngine(std::nullopt);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Mai.lst"});
}

INSTANTIATE_TEST_SUITE_P(Both, JobLoads, testing::Values(Run::WindowJob, Run::StreamingJob),
                         [](const auto& info) { return info.param == Run::WindowJob ? "WindowJob" : "StreamingJob"; });
