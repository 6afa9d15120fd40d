#include "Dialogs.h"
#include "MemoView.h"
#include "TForm1.h"

#include "cli/Convert.h"
#include "TestUtil.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <deque>
#include <sstream>

using rastolin::BoxId;
using rastolin::LabelId;

namespace {

// Answers the dialogs from a queue, as a user would have.
class PreloadedDialogs : public Dialogs {
public:
    std::deque<QStringList> open;
    std::deque<QString> save; // an empty name cancels
    QStringList errors;

    QStringList openFiles(QWidget*) override
    {
        if (open.empty())
            return {};
        auto r = open.front();
        open.pop_front();
        return r;
    }
    std::optional<QString> saveFile(QWidget*) override
    {
        if (save.empty())
            return std::nullopt;
        const QString r = save.front();
        save.pop_front();
        if (r.isEmpty())
            return std::nullopt;
        return r;
    }
    void showError(QWidget*, const QString& message) override { errors << message; }
};

QString q(const std::string& s) { return QString::fromStdString(s); }

const std::string kSecond = "Kopf\r\n  ANFANG\r\n  KONTO  NAME\r\n  4712   Huber\r\n  ENDE\r\n";

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<rastolin::test::TempDir> m_dir;
    PreloadedDialogs* m_dialogs = nullptr;

    std::unique_ptr<TForm1> makeForm(QStringList args = {})
    {
        auto dialogs = std::make_unique<PreloadedDialogs>();
        m_dialogs = dialogs.get();
        auto f = std::make_unique<TForm1>(args, std::move(dialogs), q(m_dir->file("rastolin")));
        f->Timer1->stop();
        f->show();
        return f;
    }
    std::string sample() const { return m_dir->file("Mai.lst"); }
    std::string second() const { return m_dir->file("Juni.lst"); }

private slots:
    void init()
    {
        m_dir = std::make_unique<rastolin::test::TempDir>();
        rastolin::test::writeFile(sample(), rastolin::test::readFile(rastolin::test::dataFile("e2e/Mai.lst")));
        rastolin::test::writeFile(second(), kSecond);
    }
    void cleanup() { m_dir.reset(); }

    void opensAsSpecified()
    {
        auto f = makeForm();
        QCOMPARE(f->windowTitle(), QStringLiteral("Rastolin"));
        QCOMPARE(f->size(), QSize(518, 276));
        QVERIFY(!f->Panel2->isVisible());
        QVERIFY(f->Image2->isVisible());
        QVERIFY(f->AutomatikCB->isChecked());
        QVERIFY(!f->AutomatikCB->isEnabled());
        QCOMPARE(f->VersionLbl->text(), QStringLiteral("1.21  2017Nov07 /realCase"));
        QCOMPARE(f->InputFN->text(), QString(32, QLatin1Char('.')));
        QCOMPARE(f->Label3->text(), QStringLiteral("Daten-Quelle  ........."));
        QCOMPARE(f->CheckBox3->text(), QStringLiteral("Führende Leerstellen entfernen"));
        QCOMPARE(f->AscAnsLbl->text(), QStringLiteral("ANSI"));
        QCOMPARE(f->REMemo->pointSize(), 2);
        QVERIFY(!f->SpeedButton2->isVisible());
    }

    void gesture_data()
    {
        QTest::addColumn<int>("shift");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("ShiftCtrlMiddle") << 37 << true;
        QTest::newRow("WithAlt") << 39 << false;
        QTest::newRow("WithLeftButton") << 45 << false;
        QTest::newRow("DoubleClick") << 101 << false;
        QTest::newRow("NoShift") << 36 << false;
        QTest::newRow("NoCtrl") << 33 << false;
        QTest::newRow("MiddleOnly") << 32 << false;
    }
    void gesture()
    {
        QFETCH(int, shift);
        QFETCH(bool, toggles);
        auto f = makeForm();
        f->Image2MouseDown(Qt::MiddleButton, shift);
        QCOMPARE(f->AutomatikCB->isEnabled(), toggles);
    }

    void gestureUnlocksManualMode()
    {
        auto f = makeForm();
        QTest::mousePress(f->Image2, Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier);
        QVERIFY(f->AutomatikCB->isEnabled());
        f->AutomatikCB->setChecked(false);
        QVERIFY(f->Panel2->isVisible());
        QVERIFY(!f->Image2->isVisibleTo(f.get()) || f->Panel2->geometry().contains(QRect(3, 106 + 8, 236, 100)));
        f->Image2MouseDown(Qt::MiddleButton, 37);
        QVERIFY(!f->AutomatikCB->isEnabled());
        QVERIFY(f->Panel2->isVisible());
    }

    void memoRightClicksCycleFontSize()
    {
        auto f = makeForm();
        QList<int> sizes;
        for (int i = 0; i < 9; ++i) {
            QTest::mouseClick(f->REMemo, Qt::RightButton);
            sizes << f->REMemo->pointSize();
        }
        QCOMPARE(sizes, (QList<int>{3, 4, 5, 6, 7, 8, 9, 2, 3}));
    }

    void memoLeftClickSavesTheListAsItStands()
    {
        auto f = makeForm();
        f->AutomatikCB->setChecked(false);
        m_dialogs->open.push_back({q(second())});
        f->SpeedButton1Click();
        QCOMPARE(f->RELinesAmount->text(), QStringLiteral("5 Zeilen"));
        QTest::mouseClick(f->REMemo, Qt::LeftButton);
        QCOMPARE(rastolin::test::readFile(m_dir->file("Juni_lst.txt")), kSecond);
        QVERIFY(!f->CheckBox9->isChecked());
        QVERIFY(f->CheckBox9->isEnabled());

        // Ticked by hand the box saves; a left click then only unticks it,
        // and the next left click saves again.
        f->CheckBox9->setChecked(true);
        QVERIFY(!f->CheckBox9->isEnabled());
        std::filesystem::remove(m_dir->file("Juni_lst.txt"));
        QTest::mouseClick(f->REMemo, Qt::LeftButton);
        QVERIFY(!std::filesystem::exists(m_dir->file("Juni_lst.txt")));
        QVERIFY(!f->CheckBox9->isChecked());
        QVERIFY(f->CheckBox9->isEnabled());
        QTest::mouseClick(f->REMemo, Qt::LeftButton);
        QCOMPARE(rastolin::test::readFile(m_dir->file("Juni_lst.txt")), kSecond);
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void memoLeftClickWithoutAListWritesNothing()
    {
        auto f = makeForm();
        m_dialogs->save.push_back(q(m_dir->file("ziel.txt")));
        f->SpeedButton3Click();
        QTest::mouseClick(f->REMemo, Qt::LeftButton);
        QVERIFY(!std::filesystem::exists(m_dir->file("ziel.txt")));
    }

    void automaticJobOnTwoFilesGivesTheConvertersBytes()
    {
        auto f = makeForm();
        m_dialogs->open.push_back({q(sample()), q(second())});
        f->SpeedButton1Click();
        QVERIFY(m_dialogs->errors.isEmpty());
        const auto windowTxt = rastolin::test::readFile(m_dir->file("Mai_lst.txt"));
        const auto windowSql = rastolin::test::readFile(m_dir->file("Mai_lst.sql"));
        QCOMPARE(f->ErgebnisFN->text(), QStringLiteral("Mai_lst.txt"));
        QCOMPARE(f->InputFN->text(), QStringLiteral("Mai.lst"));
        QCOMPARE(f->ProgressBar->value(), 0);
        QVERIFY(f->SpeedButton1->isEnabled());
        QVERIFY(!f->state().workList);

        std::filesystem::remove(m_dir->file("Mai_lst.txt"));
        std::ostringstream out, err;
        QCOMPARE(rastolin::convertCommand({m_dir->file("rastolin"), sample(), second()}, out, err), 0);
        QCOMPARE(windowTxt, rastolin::test::readFile(m_dir->file("Mai_lst.txt")));
        QCOMPARE(windowSql, rastolin::test::readFile(m_dir->file("Mai_lst.sql")));
    }

    void cancelledDialogKeepsTheEarlierDisplay()
    {
        auto f = makeForm();
        f->AutomatikCB->setChecked(false);
        m_dialogs->open.push_back({q(sample())});
        f->SpeedButton1Click();
        f->CheckBox1->setChecked(true);
        const QString lines = f->RELinesAmount->text();
        f->SpeedButton1Click(); // the dialog is cancelled
        QCOMPARE(f->REMemo->lineCount(), std::size_t(0));
        QCOMPARE(f->RELinesAmount->text(), lines);
        QCOMPARE(f->ANFANGPos->text(), QStringLiteral("3"));
        QVERIFY(!f->CheckBox1->isEnabled());
        QCOMPARE(f->InputFN->text(), QStringLiteral("Mai.lst"));
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void chosenTargetBeforeTheFirstJobIsUsed()
    {
        auto f = makeForm();
        m_dialogs->save.push_back(q(m_dir->file("ziel/x.txt")));
        std::filesystem::create_directory(m_dir->file("ziel"));
        f->SpeedButton3Click();
        QCOMPARE(f->ErgebnisFN->text(), QStringLiteral("...\\x.txt"));
        m_dialogs->open.push_back({q(sample())});
        f->SpeedButton1Click();
        QVERIFY(rastolin::test::readFile(m_dir->file("ziel/x.txt")).find("\"x\",\"4711\"") != std::string::npos);
        QVERIFY(std::filesystem::exists(m_dir->file("ziel/x.sql")));
        QVERIFY(!std::filesystem::exists(m_dir->file("Mai_lst.txt")));

        // Cancelling the dialog keeps the target and refreshes the display.
        f->SpeedButton3Click();
        QCOMPARE(f->ErgebnisFN->text(), QStringLiteral("...\\x.txt"));
    }

    void manualModeBoxesTickedByHandInAnotherOrder()
    {
        auto f = makeForm();
        f->Image2MouseDown(Qt::MiddleButton, 37);
        QTest::mouseClick(f->AutomatikCB, Qt::LeftButton);
        QVERIFY(f->Panel2->isVisible());
        m_dialogs->open.push_back({q(sample())});
        f->SpeedButton1Click();
        QVERIFY(f->SpeedButton1->isEnabled());
        QCOMPARE(f->ProgressBar->maximum(), 11);

        // The margin step before the start marker cuts nothing.
        QTest::mouseClick(f->CheckBox3, Qt::LeftButton);
        QVERIFY(!f->CheckBox3->isEnabled());
        QTest::mouseClick(f->CheckBox1, Qt::LeftButton);
        QCOMPARE(f->LeadingBlanks->text(), QStringLiteral("5"));
        QVERIFY(f->CheckBox2->isChecked());
        QCOMPARE(f->REMemo->line(3), std::string_view("    ANFANG der Liste"));
        for (QCheckBox* b : {f->CheckBox5, f->CheckBox6})
            QTest::mouseClick(b, Qt::LeftButton);
        // Uncut, the rules and comments keep their margin and so escape the filter.
        QCOMPARE(f->RELinesAmount->text(), QStringLiteral("12 Zeilen"));
        QCOMPARE(f->REMemo->line(0), std::string_view("    KTO_NR   NAME                ORT            BETRAG"));
        QTest::mouseClick(f->CheckBox7, Qt::LeftButton);
        QCOMPARE(f->REMemo->lineCount(), std::size_t(12 + 4)); // the column listing
        QTest::mouseClick(f->CheckBox11, Qt::LeftButton);      // case before the cut
        QCOMPARE(f->REMemo->lineCount(), std::size_t(12));
        QCOMPARE(f->ProgressBar->value(), 0);
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void charsetLabelSwitchesMemoAndTarget()
    {
        auto f = makeForm();
        f->AscAnsLblClick();
        QCOMPARE(f->AscAnsLbl->text(), QStringLiteral("ANSI"));
        QVERIFY(!f->REMemo->oemCharset());
        f->AscAnsLblClick();
        QCOMPARE(f->AscAnsLbl->text(), QStringLiteral("ASCII"));
        QVERIFY(f->REMemo->oemCharset());
    }

    void errorsShowTheBoxAndEndTheJob()
    {
        std::filesystem::create_directory(m_dir->file("rastolin.xch"));
        auto f = makeForm();
        m_dialogs->open.push_back({q(sample())});
        f->SpeedButton1Click();
        QCOMPARE(m_dialogs->errors.size(), 1);
        QVERIFY(m_dialogs->errors.front().contains(QStringLiteral("Austauschdatei")));
        QVERIFY(f->state().workList);
        QVERIFY(!f->SpeedButton1->isEnabled());
        QVERIFY(!std::filesystem::exists(m_dir->file("Mai_lst.txt")));
    }

    void batchModeConvertsAndEnds()
    {
        QProcess p;
        p.setProcessEnvironment([] {
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            return env;
        }());
        p.start(QStringLiteral(RASTOLIN_EXE), {q(sample())});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(rastolin::test::readFile(m_dir->file("Mai_lst.txt")),
                 rastolin::test::readFile(rastolin::test::dataFile("e2e/Mai_lst.txt")));
        QCOMPARE(rastolin::test::readFile(m_dir->file("Mai_lst.sql")),
                 rastolin::test::readFile(rastolin::test::dataFile("e2e/Mai_lst.sql")));
    }

    void batchModeErrorWithoutAScreenEndsWithStatusOne()
    {
        // Offscreen nobody could close the error box: the message goes to
        // standard error and the program ends with status 1.
        const auto report = m_dir->file("bad.lst");
        rastolin::test::writeFile(report, "ANFANG\r\nA     B;C\r\n1     2\r\nENDE\r\n");
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(RASTOLIN_EXE), {q(report)});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("„B;C“")));
        QVERIFY(std::filesystem::exists(m_dir->file("bad_lst.txt")));
        QVERIFY(!std::filesystem::exists(m_dir->file("bad_lst.sql")));
    }

    void batchModeWithAMissingReportStaysOpen()
    {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(RASTOLIN_EXE), {q(m_dir->file("fehlt.lst"))});
        QVERIFY(p.waitForStarted());
        QVERIFY(!p.waitForFinished(3000));
        QCOMPARE(p.state(), QProcess::Running);
        p.kill();
        p.waitForFinished();
    }

    void batchTickWaitsForARunningJob()
    {
        auto f = makeForm({q(sample())});
        f->state().jobRunning = true;
        f->Timer1Timer();
        QVERIFY(!std::filesystem::exists(m_dir->file("Mai_lst.txt")));
        f->state().jobRunning = false;
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(m_dir->file("Mai_lst.sql")), 5000);
    }

    void targetButtonDoesNothingWithArguments()
    {
        auto f = makeForm({q(sample())});
        m_dialogs->save.push_back(q(m_dir->file("x.txt")));
        f->SpeedButton3Click();
        QCOMPARE(m_dialogs->save.size(), std::size_t(1));
        QCOMPARE(f->ErgebnisFN->text(), QString(32, QLatin1Char('.')));
    }
};

QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
