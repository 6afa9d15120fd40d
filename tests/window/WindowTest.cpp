/*
 * Drives the main window TForm1 through its buttons, boxes, keys, drops and accessible texts, and
 * runs the finished program as a process of its own. Inside the test process PreloadedDialogs
 * takes the place of the file dialogs and the error box: a test queues the answers, triggers an
 * action and then reads what was asked and what was shown. Each test gets a fresh folder with
 * sample reports, while the settings folder is shared by all of them. Results are compared byte
 * for byte with those of the converter's streaming job, which writes to the same names, so the
 * window's files have to be read first.
 */
#include "Dialogs.h"
#include "MemoView.h"
#include "QtNotes.h"
#include "TForm1.h"

#include "TestUtil.h"
#include "app/driver/StreamJob.h"

#include "core/FileNames.h"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <deque>

#include <unistd.h>

using rastolin::BoxId;
using rastolin::LabelId;

namespace {

// Answers the dialogs from a queue, as a user would have.
class PreloadedDialogs : public Dialogs {
public:
    // Each call of a dialog takes one entry from the front. An empty queue acts as a cancelled
    // dialog, so a test that queues nothing cannot hang on a dialog.
    std::deque<QStringList> open;
    std::deque<QString> save; // an empty name cancels
    // Error messages are collected here instead of opening a modal box, which would wait for a
    // click.
    QStringList errors;
    QStringList startFolders, startFiles; // where each dialog was asked to start

    QStringList openFiles(QWidget*, const QString& startFolder) override
    {
        // Noted before the queue is looked at, so a cancelled dialog still shows where it would
        // have started.
        startFolders << startFolder;
        if (open.empty())
            return {};
        auto r = open.front();
        open.pop_front();
        return r;
    }
    std::optional<QString> saveFile(QWidget*, const QString& startFile) override
    {
        startFiles << startFile;
        if (save.empty())
            return std::nullopt;
        const QString r = save.front();
        save.pop_front();
        // An empty name lets a test queue a cancelled save dialog in front of further answers.
        if (r.isEmpty())
            return std::nullopt;
        return r;
    }
    void showError(QWidget*, const QString& message) override { errors << message; }
};

QString q(const std::string& s) { return QString::fromStdString(s); }

// The width a control has for its caption, from what the style says it
// draws beside the text.
int captionRoom(QWidget* w)
{
    const QStyle* style = w->style();
    // The check box goes before the general case, because its indicator and the gap beside it take
    // room from the text.
    if (qobject_cast<QCheckBox*>(w))
        return w->contentsRect().width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w)
               - style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        const int frame = edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w) : 0;
        return w->contentsRect().width() - 2 * frame - 4; // the edit's own margin of 2 on each side
    }
    return w->contentsRect().width();
}

QString captionOf(QWidget* w)
{
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    // QAbstractButton is the base of push buttons, tool buttons and check boxes, so one cast reads
    // all their captions.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    return {};
}

void setCaption(QWidget* w, const QString& text)
{
    // Line edits are left alone: the cases for them come from what they show at the start, so
    // there is nothing to set. captionRoom still measures them.
    if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
}

// A double click as a widget receives it: press and release, then the second
// press as a double-click event, and its release.
void doubleClick(QWidget* w)
{
    QTest::mousePress(w, Qt::LeftButton);
    QTest::mouseRelease(w, Qt::LeftButton);
    QTest::mouseDClick(w, Qt::LeftButton);
    QTest::mouseRelease(w, Qt::LeftButton);
}

// A click on the box itself: short captions leave the right of the control empty.
void tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, box->height() / 2)); }

struct Dropped {
    bool accepted;          // the drag, on entering the window
    Qt::DropAction action;  // what the window told the source to do with the files
};

// Shift held is how a file manager offers to move the files.
Dropped drop(QWidget* target, const QList<QUrl>& urls, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction,
             Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    // Both events hold a pointer to this object, so it has to outlive them.
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(300, 100), actions, &mime, Qt::LeftButton, keys);
    // The event's acceptance is cleared first, so isAccepted tells what the window itself decided.
    enter.ignore();
    QApplication::sendEvent(target, &enter);
    // The drop is sent even when the drag was refused, so the window must turn it away a second
    // time on its own.
    QDropEvent dropped(QPointF(300, 100), actions, &mime, Qt::LeftButton, keys);
    dropped.ignore();
    QApplication::sendEvent(target, &dropped);
    // The action counts only for an accepted drop; a refused one still carries the action proposed
    // by the event, which would look like a copy or a move.
    return {enter.isAccepted(), dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction};
}

// Keys and shortcuts go to the active window only.
bool activate(QWidget* w)
{
    // Asking for activation is not enough, as it comes later through the event loop; the result
    // tells whether the window became active in time.
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

// Asks the same interface a screen reader uses. It is not tested for null, so the widget must have
// one.
QString accessible(QWidget* w, QAccessible::Text t) { return QAccessible::queryAccessibleInterface(w)->text(t); }

// Shift, Ctrl and the middle button held: unlocks the mode switch.
const MousePress kUnlock{Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier, Qt::MiddleButton, false};

// Five lines with a margin of two blanks and CR LF at every end. The left-click test expects the
// saved list to equal these bytes.
const std::string kSecond = "Kopf\r\n  ANFANG\r\n  KONTO  NAME\r\n  4712   Huber\r\n  ENDE\r\n";

} // namespace

// Lets MousePress be the type of a column in a test data table.
Q_DECLARE_METATYPE(MousePress)

class WindowTest : public QObject {
    Q_OBJECT

private:
    // Made anew by init for each test and removed by cleanup, so files of one test never reach the
    // next.
    std::unique_ptr<rastolin::test::TempDir> m_dir;
    // Lives as long as the test object: the remembered folder of the open dialog passes from one
    // window to the next, and from one test to the next.
    rastolin::test::TempDir m_settingsDir;
    // Belongs to the window made last. It dangles once that window is destroyed, and the next
    // makeForm points it to new dialogs with empty queues.
    PreloadedDialogs* m_dialogs = nullptr;

    std::unique_ptr<TForm1> makeForm(QStringList args = {})
    {
        auto dialogs = std::make_unique<PreloadedDialogs>();
        // The plain pointer is taken before the dialogs move into the window; afterwards the
        // unique_ptr here is empty.
        m_dialogs = dialogs.get();
        // The exchange file named here does not exist unless a test creates it, so by default no
        // column is renamed.
        auto f = std::make_unique<TForm1>(args, std::move(dialogs), q(m_dir->file("rastolin.xch")));
        // With report arguments the timer would start the job by itself. Stopped, it lets a test
        // choose the moment and call Timer1Timer.
        f->Timer1->stop();
        f->show();
        return f;
    }
    std::string sample() const { return m_dir->file("Mai.lst"); }
    std::string second() const { return m_dir->file("Juni.lst"); }

    // The same reports as the converter converts them: the driver's one-pass
    // job, with the exchange file the test's windows are given.
    void convertAsTheConverter(const std::vector<std::string>& reports,
                               rastolin::TargetCharset charset = rastolin::TargetCharset::Ansi)
    {
        rastolin::JobSettings settings;
        settings.exchangeFile = m_dir->file("rastolin.xch");
        settings.charset = charset;
        rastolin::JobFindings found;
        // Without a target the result name is derived from the first report, as the window does
        // it. It therefore overwrites what the window wrote.
        rastolin::runStreamingJob(settings, rastolin::JobFiles::of(reports, std::nullopt), found);
    }

    // Runs the program in m_dir, offscreen or without a display, on these
    // arguments as given.
    struct Batch {
        int status; // -1 when it crashed or had to be ended
        QString err;
        QString out;
    };
    // None removes every hint of a display; Unreachable names an X display that is not there. The
    // first is meant to work without a window, the second makes Qt give up.
    enum class Screen { Offscreen, OffscreenNoRuntimeFolder, None, Unreachable };
    // A window that outlives endAfterMs, above 0, is ended as by the system.
    Batch run(const QStringList& args, Screen screen = Screen::Offscreen, int endAfterMs = 0)
    {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        // Set for every kind of screen and taken out again below for the two that must find the
        // platform by themselves.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (screen == Screen::OffscreenNoRuntimeFolder)
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (screen == Screen::None || screen == Screen::Unreachable)
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                env.remove(QString::fromLatin1(name));
        if (screen == Screen::Unreachable)
            env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4711"));
        // The program then reads this configuration folder and not the one of the user who runs
        // the tests, whose own exchange file would rename columns.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), q(m_settingsDir.path().string()));
        p.setProcessEnvironment(env);
        // The working folder makes bare names such as "Mai.lst" or "-x.lst" reach the reports of
        // the test.
        p.setWorkingDirectory(q(m_dir->path().string()));
        p.start(QStringLiteral(RASTOLIN_EXE), args);
        // True only when the program is still running after the given time. A program that ends
        // earlier keeps its own status.
        const bool ended = endAfterMs > 0 && !p.waitForFinished(endAfterMs);
        if (ended)
            p.terminate();
        // Half a minute is the limit for a program that hangs; it is then killed and reported with
        // status -1 instead of blocking the test run.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return {-1, QStringLiteral("läuft noch"), {}};
        }
        // A program ended by terminate counts as -1 even if it shut down in good order, and so
        // does a crash, for which the exit code has no meaning.
        return {!ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError()), QString::fromUtf8(p.readAllStandardOutput())};
    }
    // The window unattended on reports of m_dir.
    Batch runBatch(const QStringList& reports, Screen screen = Screen::Offscreen)
    {
        QStringList args;
        // Full paths, so the reports are named as a file manager would pass them.
        for (const auto& r : reports)
            args << q(m_dir->file(r.toStdString()));
        return run(args, screen);
    }

private slots:
    void initTestCase()
    {
        // The remembered folder goes to a folder of the test's own, and
        // the standard dialogs speak German as in the program.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, q(m_settingsDir.path().string()));
        installGermanQtTranslation();
    }

    void init()
    {
        m_dir = std::make_unique<rastolin::test::TempDir>();
        rastolin::test::writeFile(sample(), rastolin::test::readFile(rastolin::test::dataFile("e2e/Mai.lst")));
        rastolin::test::writeFile(second(), kSecond);
        // The column name "B;C" makes the job fail late: the batch test expects bad_lst.txt to
        // exist already and no script beside it.
        rastolin::test::writeFile(m_dir->file("bad.lst"), "ANFANG\r\nA     B;C\r\n1     2\r\nENDE\r\n");
    }
    void cleanup() { m_dir.reset(); }

    void opensInAutomaticModeWithItsCaptions()
    {
        auto f = makeForm();
        QCOMPARE(f->windowTitle(), QStringLiteral("Rastolin"));
        QCOMPARE(f->size(), QSize(518, 276));
        // In automatic mode the logo stands where manual mode has its panel of step boxes. The
        // mode box is ticked and locked until the gesture on the logo frees it.
        QVERIFY(!f->Panel2->isVisible());
        QVERIFY(f->Image2->isVisible());
        QVERIFY(f->AutomatikCB->isChecked());
        QVERIFY(!f->AutomatikCB->isEnabled());
        QCOMPARE(f->VersionLbl->text(), QStringLiteral("1.21  2017Nov07 /realCase"));
        // 32 dots stand for "no report yet"; other tests compare with the same text to show that
        // nothing was loaded.
        QCOMPARE(f->InputFN->text(), QString(32, QLatin1Char('.')));
        // Shown whole; the mnemonic only underlines a letter.
        QCOMPARE(TForm1::shownCaption(f->Label3->text()), QStringLiteral("Daten-Quelle  ........."));
        QCOMPARE(TForm1::shownCaption(f->Label1->text()), QStringLiteral("Daten-Ziel  ............."));
        QCOMPARE(TForm1::shownCaption(f->AutomatikCB->text()), QStringLiteral("Automatik-Modus .."));
        QCOMPARE(f->CheckBox3->text(), QStringLiteral("Führende Leerstellen entfernen"));
        QCOMPARE(f->AscAnsLbl->text(), QStringLiteral("ANSI"));
        QCOMPARE(f->REMemo->pointSize(), 2);
        QVERIFY(!f->SpeedButton2->isVisible());
    }

    void gesture_data()
    {
        QTest::addColumn<MousePress>("press");
        QTest::addColumn<bool>("toggles");
        // The gesture must match exactly: one more modifier, one more button held, one key missing
        // or a double click, and the box stays locked.
        constexpr auto shiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;
        QTest::newRow("ShiftCtrlMiddle") << kUnlock << true;
        QTest::newRow("WithAlt") << MousePress{Qt::MiddleButton, shiftCtrl | Qt::AltModifier, Qt::MiddleButton, false}
                                 << false;
        QTest::newRow("WithLeftButton")
            << MousePress{Qt::MiddleButton, shiftCtrl, Qt::MiddleButton | Qt::LeftButton, false} << false;
        QTest::newRow("DoubleClick") << MousePress{Qt::MiddleButton, shiftCtrl, Qt::MiddleButton, true} << false;
        QTest::newRow("NoShift") << MousePress{Qt::MiddleButton, Qt::ControlModifier, Qt::MiddleButton, false} << false;
        QTest::newRow("NoCtrl") << MousePress{Qt::MiddleButton, Qt::ShiftModifier, Qt::MiddleButton, false} << false;
        QTest::newRow("MiddleOnly") << MousePress{Qt::MiddleButton, {}, Qt::MiddleButton, false} << false;
    }
    void gesture()
    {
        QFETCH(MousePress, press);
        QFETCH(bool, toggles);
        auto f = makeForm();
        // The slot is called directly, because a simulated click could not easily report a second
        // button as held.
        f->Image2MouseDown(press);
        QCOMPARE(f->AutomatikCB->isEnabled(), toggles);
    }

    void gestureUnlocksManualMode()
    {
        auto f = makeForm();
        // Here a real mouse event goes to the logo, which also shows that the widget passes it on
        // to the window.
        QTest::mousePress(f->Image2, Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier);
        QVERIFY(f->AutomatikCB->isEnabled());
        f->AutomatikCB->setChecked(false);
        QVERIFY(f->Panel2->isVisible());
        // Either the logo is gone or the panel covers this rectangle; both keep the logo from
        // showing through the boxes.
        QVERIFY(!f->Image2->isVisibleTo(f.get()) || f->Panel2->geometry().contains(QRect(3, 106 + 8, 236, 100)));
        // A second gesture locks the box again but does not change the mode: the panel stays, and
        // the window remains in manual mode.
        f->Image2MouseDown(kUnlock);
        QVERIFY(!f->AutomatikCB->isEnabled());
        QVERIFY(f->Panel2->isVisible());
    }

    void memoRightClicksCycleFontSize()
    {
        auto f = makeForm();
        QList<int> sizes;
        // Nine clicks, starting from size 2, go up to 9, then back to 2 and on to 3, so the wrap
        // is part of the expected list.
        for (int i = 0; i < 9; ++i) {
            QTest::mouseClick(f->REMemo, Qt::RightButton);
            sizes << f->REMemo->pointSize();
        }
        QCOMPARE(sizes, (QList<int>{3, 4, 5, 6, 7, 8, 9, 2, 3}));
    }

    void memoLeftClickSavesTheListAsItStands()
    {
        auto f = makeForm();
        // Manual mode keeps the steps from running, so the list is still the report as read and
        // the saved file must equal it.
        f->AutomatikCB->setChecked(false);
        m_dialogs->open.push_back({q(second())});
        f->SpeedButton1Click();
        QCOMPARE(f->RELinesAmount->text(), QStringLiteral("5 Zeilen"));
        QTest::mouseClick(f->REMemo, Qt::LeftButton);
        // No target was chosen; the name comes from the report: Juni.lst gives Juni_lst.txt.
        QCOMPARE(rastolin::test::readFile(m_dir->file("Juni_lst.txt")), kSecond);
        QVERIFY(!f->CheckBox9->isChecked());
        QVERIFY(f->CheckBox9->isEnabled());

        // Ticked by hand the box saves; a left click then only unticks it,
        // and the next left click saves again.
        f->CheckBox9->setChecked(true);
        QVERIFY(!f->CheckBox9->isEnabled());
        // Without the removal the file of the first save would still be there, and the next check
        // could not tell whether the click saved.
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
        // A target is known, so the missing list is the one reason left not to write.
        m_dialogs->save.push_back(q(m_dir->file("ziel.txt")));
        f->SpeedButton3Click();
        QTest::mouseClick(f->REMemo, Qt::LeftButton);
        QVERIFY(!std::filesystem::exists(m_dir->file("ziel.txt")));
    }

    void automaticJobOnTwoFilesGivesTheConvertersBytes()
    {
        auto f = makeForm();
        // Two reports make one job: the second is joined to the first, and the first gives the
        // result its name.
        m_dialogs->open.push_back({q(sample()), q(second())});
        f->SpeedButton1Click();
        QVERIFY(m_dialogs->errors.isEmpty());
        // Read before the converter runs, because it writes to the same two names.
        const auto windowTxt = rastolin::test::readFile(m_dir->file("Mai_lst.txt"));
        const auto windowSql = rastolin::test::readFile(m_dir->file("Mai_lst.sql"));
        QCOMPARE(f->ErgebnisFN->text(), QStringLiteral("Mai_lst.txt"));
        QCOMPARE(f->InputFN->text(), QStringLiteral("Mai.lst"));
        QCOMPARE(f->ProgressBar->value(), 0);
        QVERIFY(f->SpeedButton1->isEnabled());
        // A finished automatic job lets go of its work list.
        QVERIFY(!f->job().work.workList);

        std::filesystem::remove(m_dir->file("Mai_lst.txt"));
        convertAsTheConverter({sample(), second()});
        QCOMPARE(windowTxt, rastolin::test::readFile(m_dir->file("Mai_lst.txt")));
        QCOMPARE(windowSql, rastolin::test::readFile(m_dir->file("Mai_lst.sql")));
    }

    void cancelledDialogKeepsTheEarlierDisplay()
    {
        auto f = makeForm();
        f->AutomatikCB->setChecked(false);
        m_dialogs->open.push_back({q(sample())});
        f->SpeedButton1Click();
        // Finds ANFANG and locks its box, so there is something in the display that a cancelled
        // dialog could spoil.
        f->CheckBox1->setChecked(true);
        const QString lines = f->RELinesAmount->text();
        f->SpeedButton1Click(); // the dialog is cancelled
        // The memo is emptied all the same, while the labels, the locked box and the report's name
        // keep the earlier state.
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
        // The folder is created on the next line; it must exist before the job writes, not when
        // the answer is queued.
        m_dialogs->save.push_back(q(m_dir->file("ziel/x.txt")));
        std::filesystem::create_directory(m_dir->file("ziel"));
        f->SpeedButton3Click();
        // The display shortens the folder to dots and shows the file name in full.
        QCOMPARE(f->ErgebnisFN->text(), QStringLiteral("...\\x.txt"));
        m_dialogs->open.push_back({q(sample())});
        f->SpeedButton1Click();
        // The name of the result also goes into the data: "x" in the second column is the target's
        // name without its extension.
        QVERIFY(rastolin::test::readFile(m_dir->file("ziel/x.txt")).find("\"x\",\"4711\"") != std::string::npos);
        // The script takes the target's folder and name with the extension .sql.
        QVERIFY(std::filesystem::exists(m_dir->file("ziel/x.sql")));
        QVERIFY(!std::filesystem::exists(m_dir->file("Mai_lst.txt")));

        // Cancelling the dialog keeps the target and refreshes the display.
        f->SpeedButton3Click();
        // The queue of targets is empty by now, so the click above was a cancelled dialog.
        QCOMPARE(f->ErgebnisFN->text(), QStringLiteral("...\\x.txt"));
    }

    void manualModeBoxesTickedByHandInAnotherOrder()
    {
        auto f = makeForm();
        f->Image2MouseDown(kUnlock);
        QTest::mouseClick(f->AutomatikCB, Qt::LeftButton);
        QVERIFY(f->Panel2->isVisible());
        m_dialogs->open.push_back({q(sample())});
        f->SpeedButton1Click();
        QVERIFY(f->SpeedButton1->isEnabled());
        // The bar counts 11 steps, one for each numbered box of the panel.
        QCOMPARE(f->ProgressBar->maximum(), 11);

        // The margin step before the start marker cuts nothing.
        tick(f->CheckBox3);
        QVERIFY(!f->CheckBox3->isEnabled());
        tick(f->CheckBox1);
        QCOMPARE(f->LeadingBlanks->text(), QStringLiteral("5"));
        QVERIFY(f->CheckBox2->isChecked());
        QCOMPARE(f->REMemo->line(3), std::string_view("    ANFANG der Liste"));
        for (QCheckBox* b : {f->CheckBox5, f->CheckBox6})
            tick(b);
        // Uncut, the rules and comments keep their margin and so escape the filter.
        QCOMPARE(f->RELinesAmount->text(), QStringLiteral("12 Zeilen"));
        QCOMPARE(f->REMemo->line(0), std::string_view("    KTO_NR   NAME                ORT            BETRAG"));
        tick(f->CheckBox7);
        // The listing adds one line for each of the four columns KTO_NR, NAME, ORT and BETRAG
        // below the 12 lines.
        QCOMPARE(f->REMemo->lineCount(), std::size_t(12 + 4)); // the column listing
        tick(f->CheckBox11);      // case before the cut
        // The next step shows the list again, and the listing is gone.
        QCOMPARE(f->REMemo->lineCount(), std::size_t(12));
        QCOMPARE(f->ProgressBar->value(), 0);
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void charsetLabelSwitchesMemoAndTarget()
    {
        auto f = makeForm();
        f->AscAnsLblClick();
        // The first click changes only the memo, which until then draws in the OEM code page; the
        // label says ANSI before and after. From the second click on, label and memo change
        // together.
        QCOMPARE(f->AscAnsLbl->text(), QStringLiteral("ANSI"));
        QVERIFY(!f->REMemo->oemCharset());
        f->AscAnsLblClick();
        QCOMPARE(f->AscAnsLbl->text(), QStringLiteral("ASCII"));
        QVERIFY(f->REMemo->oemCharset());
    }

    void charsetChosenByTheLabelIsWritten_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QByteArray>("mueller"); // how the result spells "Müller"
        QTest::addColumn<int>("charset"); // what --charset CAPTION gives the converter
        // The umlaut tells the character sets apart: it is the byte FC in the ANSI code page and
        // 81 in the OEM one. One click still writes ANSI, since it moved the memo alone.
        QTest::newRow("FirstClickKeepsAnsi") << 1 << QStringLiteral("ANSI") << QByteArray("M\xfcller")
                                             << int(rastolin::TargetCharset::Ansi);
        QTest::newRow("SecondClickGivesAscii") << 2 << QStringLiteral("ASCII") << QByteArray("M\x81ller")
                                               << int(rastolin::TargetCharset::Ascii);
    }
    void charsetChosenByTheLabelIsWritten()
    {
        QFETCH(int, clicks);
        QFETCH(QString, caption);
        QFETCH(QByteArray, mueller);
        QFETCH(int, charset);
        auto f = makeForm();
        // Real clicks on the label this time, so the path from the mouse to the written bytes is
        // covered.
        for (int i = 0; i < clicks; ++i)
            QTest::mouseClick(f->AscAnsLbl, Qt::LeftButton);
        QCOMPARE(f->AscAnsLbl->text(), caption);
        m_dialogs->open.push_back({q(sample())});
        f->SpeedButton1Click();
        QVERIFY(m_dialogs->errors.isEmpty());
        // The job must not put the label back to its starting text.
        QCOMPARE(f->AscAnsLbl->text(), caption);
        const auto windowTxt = rastolin::test::readFile(m_dir->file("Mai_lst.txt"));
        const auto windowSql = rastolin::test::readFile(m_dir->file("Mai_lst.sql"));
        QVERIFY(windowTxt.find(mueller.toStdString()) != std::string::npos);

        // Both files are removed, so the comparison below cannot read the window's own output
        // again.
        std::filesystem::remove(m_dir->file("Mai_lst.txt"));
        std::filesystem::remove(m_dir->file("Mai_lst.sql"));
        convertAsTheConverter({sample()}, rastolin::TargetCharset(charset));
        QCOMPARE(windowTxt, rastolin::test::readFile(m_dir->file("Mai_lst.txt")));
        QCOMPARE(windowSql, rastolin::test::readFile(m_dir->file("Mai_lst.sql")));
    }

    void charsetLabelDoubleClickIsOneChange()
    {
        auto f = makeForm();
        f->Image2MouseDown(kUnlock);
        f->AutomatikCB->setChecked(false);
        QStringList captions;
        QList<bool> oem;
        for (int i = 0; i < 3; ++i) {
            doubleClick(f->AscAnsLbl);
            captions << f->AscAnsLbl->text();
            oem << f->REMemo->oemCharset();
        }
        QTest::mouseClick(f->AscAnsLbl, Qt::LeftButton);
        captions << f->AscAnsLbl->text();
        oem << f->REMemo->oemCharset();
        // Were the two presses of a double click counted singly, each would change the set twice.
        // Instead the three double clicks act like three single ones: the first moves the memo
        // alone, the second gives ASCII, the third ANSI again, and the single click after them
        // gives ASCII.
        QCOMPARE(captions, (QStringList{"ANSI", "ASCII", "ANSI", "ASCII"}));
        QCOMPARE(oem, (QList<bool>{false, true, false, true}));
    }

    void captionsFitTheirControls_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("caption");
        // A window made just for the table: each control with a caption becomes a row, so a new
        // control is covered without an entry here.
        TForm1 f({}, std::make_unique<PreloadedDialogs>(), QString());
        for (QWidget* w : f.findChildren<QWidget*>()) {
            const QString caption = captionOf(w);
            if (!caption.isEmpty())
                QTest::addRow("%s", qPrintable(w->objectName())) << w->objectName() << caption;
        }
        // Captions the window shows later on.
        QTest::newRow("InfoLblWarning") << "InfoLbl" << QStringLiteral("Xch: Längenänderung!");
        QTest::newRow("AscAnsLblAscii") << "AscAnsLbl" << "ASCII";
        QTest::newRow("RELinesAmountMillions") << "RELinesAmount" << "12345678 Zeilen";
        QTest::newRow("ANFANGPosNotFound") << "ANFANGPos" << "???";
        QTest::newRow("VersionLblShown") << "VersionLbl" << "1.21  2017Nov07 /realCase";
    }
    void captionsFitTheirControls()
    {
        QFETCH(QString, control);
        QFETCH(QString, caption);
        auto f = makeForm();
        auto* w = f->findChild<QWidget*>(control);
        // A control renamed in the window would otherwise be used as a null pointer below.
        QVERIFY(w);
        setCaption(w, caption);
        // The ampersand of a mnemonic is not drawn, so it must not count towards the width.
        const QString shown = TForm1::shownCaption(caption);
        const QFontMetrics metrics(w->font());
        // Measured in the control's own font, as controls may differ in size. The message gives
        // the text, its width and the room, all in pixels.
        QVERIFY2(metrics.horizontalAdvance(shown) <= captionRoom(w),
                 qPrintable(QStringLiteral("%1 of %2 px in %3 px").arg(shown).arg(metrics.horizontalAdvance(shown)).arg(captionRoom(w))));
        QVERIFY(metrics.height() <= w->height());
    }

    void standardDialogsSpeakGerman()
    {
        // The dialogs are built but not opened, so the test needs no user. Their German titles
        // depend on the translation installed in initTestCase.
        QCOMPARE(QtDialogs::openDialog(nullptr, QString())->windowTitle(), QStringLiteral("Öffnen"));
        QCOMPARE(QtDialogs::saveDialog(nullptr, QString())->windowTitle(), QStringLiteral("Speichern unter"));
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    }

    void openDialogStartsInTheFolderOfTheLastReport()
    {
        std::filesystem::create_directory(m_dir->file("Berichte"));
        const std::string report = m_dir->file("Berichte/Mai.lst");
        std::filesystem::copy_file(sample(), report);
        {
            // The inner block destroys this window before the next one opens, so the folder can
            // pass between them only through the saved settings.
            auto f = makeForm();
            m_dialogs->open.push_back({q(report)});
            f->SpeedButton1Click();
        }
        // A later session starts where the last report came from.
        auto f = makeForm();
        // The new window has no queued answer: the dialog is cancelled, but its starting folder is
        // noted.
        f->SpeedButton1Click();
        QCOMPARE(m_dialogs->startFolders, QStringList{q(m_dir->file("Berichte"))});
        // The same folder is given to the real dialog, to show that it opens there and accepts
        // more than one file.
        const auto dialog = QtDialogs::openDialog(nullptr, m_dialogs->startFolders.front());
        QCOMPARE(dialog->directory().absolutePath(), q(m_dir->file("Berichte")));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    }

    void targetDialogStartsAtTheResultFile()
    {
        auto f = makeForm();
        f->AutomatikCB->setChecked(false);
        m_dialogs->open.push_back({q(sample())});
        f->SpeedButton1Click();
        f->SpeedButton3Click(); // cancelled
        // In manual mode nothing has been written yet; the dialog is offered the name derived from
        // the report, not an existing file.
        QCOMPARE(m_dialogs->startFiles, QStringList{q(m_dir->file("Mai_lst.txt"))});
        const auto dialog = QtDialogs::saveDialog(nullptr, m_dialogs->startFiles.front());
        QCOMPARE(dialog->directory().absolutePath(), q(m_dir->path().string()));
        // The full path has to be split by the real dialog into its folder and the file name
        // already filled in.
        QCOMPARE(dialog->selectedFiles(), QStringList{q(m_dir->file("Mai_lst.txt"))});
    }

    void droppedReports_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("actions"); // what the file manager offers
        QTest::addColumn<int>("keys");
        QTest::addColumn<bool>("converted");
        const QStringList reports{QStringLiteral("Mai.lst"), QStringLiteral("Juni.lst")};
        const int copyOrMove = Qt::CopyAction | Qt::MoveAction;
        // The plain case and the one with Shift expect the same copy. An offer to move and nothing
        // else is refused, since the window would have no action it may take.
        QTest::newRow("Idle") << false << reports << copyOrMove << int(Qt::NoModifier) << true;
        QTest::newRow("MoveOfferedWithShift") << false << reports << copyOrMove << int(Qt::ShiftModifier) << true;
        QTest::newRow("OnlyAMoveOffered") << false << reports << int(Qt::MoveAction) << int(Qt::NoModifier) << false;
        QTest::newRow("WhileAJobRuns") << true << reports << copyOrMove << int(Qt::NoModifier) << false;
        QTest::newRow("AFolder") << false << QStringList{QStringLiteral("Berichte")} << copyOrMove << int(Qt::NoModifier)
                                 << false;
        // One folder spoils the whole drop: the readable report beside it is not converted either.
        QTest::newRow("AFolderAmongReports") << false << QStringList{QStringLiteral("Mai.lst"), QStringLiteral("Berichte")}
                                             << copyOrMove << int(Qt::NoModifier) << false;
    }
    void droppedReports()
    {
        QFETCH(bool, running);
        QFETCH(QStringList, files);
        QFETCH(int, actions);
        QFETCH(int, keys);
        QFETCH(bool, converted);
        std::filesystem::create_directory(m_dir->file("Berichte"));
        auto f = makeForm();
        // Sets the flag by hand instead of starting a long job; the window must refuse reports for
        // as long as it is set.
        f->job().running = running;
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(q(m_dir->file(file.toStdString())));
        const Dropped d = drop(f.get(), urls, Qt::DropActions(actions), Qt::KeyboardModifiers(keys));
        QCOMPARE(d.accepted, converted);
        // Never a move: the file manager would delete the report.
        QCOMPARE(d.action, converted ? Qt::CopyAction : Qt::IgnoreAction);
        // The result exists exactly when the drop was accepted, so a refusal that still converts
        // would be noticed.
        QCOMPARE(std::filesystem::exists(m_dir->file("Mai_lst.txt")), converted);
        QVERIFY(std::filesystem::exists(sample()));
        QVERIFY(m_dialogs->errors.isEmpty());
        if (!converted) {
            // The dots show that a refused drop did not even load the report's name.
            QCOMPARE(f->InputFN->text(), QString(32, QLatin1Char('.')));
            return;
        }
        QVERIFY(m_dialogs->errors.isEmpty());
        QVERIFY(m_dialogs->startFolders.isEmpty()); // no dialog asked
        QCOMPARE(f->InputFN->text(), QStringLiteral("Mai.lst"));
        // Joined as the open dialog joins them.
        const auto dropped = rastolin::test::readFile(m_dir->file("Mai_lst.txt"));
        m_dialogs->open.push_back({q(sample()), q(second())});
        f->SpeedButton1Click();
        // The dialog's job overwrote the file, so equal contents mean that the dropped reports
        // were joined in the same order and converted in the same way.
        QCOMPARE(rastolin::test::readFile(m_dir->file("Mai_lst.txt")), dropped);
    }

    void dropOfNonLocalFilesIsRefused()
    {
        auto f = makeForm();
        // An address on the web is no local file. It is turned away while it is dragged, without
        // an error box.
        const Dropped d = drop(f.get(), {QUrl(QStringLiteral("https://example.org/Mai.lst"))});
        QVERIFY(!d.accepted);
        QCOMPARE(d.action, Qt::IgnoreAction);
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void targetThatIsAReportIsRefused_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("refused");
        QTest::newRow("TheReport") << "Mai.lst" << true;
        QTest::newRow("TheReportThroughALink") << "link.txt" << true;
        // The reports of this job are Mai.lst and Mai.sql. Neither Juni.txt nor its script
        // Juni.sql is one of them, although Juni.lst lies in the same folder.
        QTest::newRow("BesideTheReports") << "Juni.txt" << false;
        // The target itself is no report, but its script would be Mai.sql, which is one.
        QTest::newRow("ScriptOverAReport") << "Mai.txt" << true;
        QTest::newRow("AnotherFile") << "ziel.txt" << false;
    }
    void targetThatIsAReportIsRefused()
    {
        QFETCH(QString, target);
        QFETCH(bool, refused);
        // The link has another name but leads to the report, so comparing names alone would let
        // the result overwrite it.
        std::filesystem::create_symlink(sample(), m_dir->file("link.txt"));
        std::filesystem::copy_file(second(), m_dir->file("Mai.sql"));
        auto f = makeForm();
        f->AutomatikCB->setChecked(false);
        m_dialogs->open.push_back({q(sample()), q(m_dir->file("Mai.sql"))});
        f->SpeedButton1Click();
        m_dialogs->save.push_back(q(m_dir->file(target.toStdString())));
        f->SpeedButton3Click();
        QCOMPARE(m_dialogs->errors.size(), refused ? 1 : 0);
        if (refused) {
            QVERIFY(m_dialogs->errors.front().contains(QStringLiteral("einer der Berichte")));
            // A refused choice leaves the target as it was, in the job and on the display.
            QCOMPARE(f->job().files.result, m_dir->file("Mai_lst.txt"));
            QCOMPARE(f->ErgebnisFN->text(), QStringLiteral("Mai_lst.txt"));
        } else {
            QCOMPARE(q(f->job().files.result), q(m_dir->file(target.toStdString())));
        }
    }

    void jobOnTheChosenTargetIsRefused()
    {
        auto f = makeForm();
        // Here the target comes first, when there is no report it could collide with. The
        // collision arises with the choice of Juni.sql, the name of the target's script, so the
        // test is needed at the start of a job too.
        m_dialogs->save.push_back(q(m_dir->file("Juni.txt")));
        f->SpeedButton3Click();
        const auto report = m_dir->file("Juni.sql");
        std::filesystem::copy_file(second(), report);
        m_dialogs->open.push_back({q(sample()), q(report)});
        f->SpeedButton1Click();
        QCOMPARE(m_dialogs->errors.size(), 1);
        QVERIFY(m_dialogs->errors.front().contains(QStringLiteral("einer der Berichte")));
        // The report still has its contents and no result was begun: the refusal comes before the
        // first byte is written.
        QCOMPARE(rastolin::test::readFile(report), kSecond);
        QVERIFY(!std::filesystem::exists(m_dir->file("Juni.txt")));
        QVERIFY(f->SpeedButton1->isEnabled());
    }

    void windowHasItsIconInEverySize()
    {
        auto f = makeForm();
        const auto sizes = f->windowIcon().availableSizes();
        // Each size must be present as such; a scaled icon would not be listed.
        for (const int size : {16, 24, 32, 48, 64, 128, 256})
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    }

    void errorsShowTheBoxAndEndTheJob()
    {
        // A folder under the name of the exchange file can be found but not read, which makes the
        // analysis step fail in the middle of the job.
        std::filesystem::create_directory(m_dir->file("rastolin.xch"));
        auto f = makeForm();
        m_dialogs->open.push_back({q(sample())});
        f->SpeedButton1Click();
        QCOMPARE(m_dialogs->errors.size(), 1);
        QVERIFY(m_dialogs->errors.front().contains(QStringLiteral("Austauschdatei")));
        // After such a failure the list stays and the source button remains off, unlike a job
        // refused at its start, which leaves the button usable.
        QVERIFY(f->job().work.workList);
        QVERIFY(!f->SpeedButton1->isEnabled());
        QVERIFY(!std::filesystem::exists(m_dir->file("Mai_lst.txt")));
    }

    // The limits of 64 KB on the exchange file and on the header it renames
    // show in the box as the converter tells them; nothing is written.
    void exchangeLimitsShowInTheErrorBox()
    {
        const std::string xch = m_dir->file("rastolin.xch");
        // The first text has 11 + 65526 = 65537 bytes, one above the limit. The second is a file
        // of 65516 bytes, which may be read, but its new name has 65507 bytes and takes the header
        // with its other columns over the limit.
        const std::pair<std::string, QString> cases[] = {
            {"ORT=STADT\r\n" + std::string((64 << 10) - 10, '\n'),
             QStringLiteral("Die Austauschdatei „%1“ ist größer als 64 KB (65.536 Bytes) und wird nicht angewandt.")},
            {"BETRAG=BETRAG" + std::string(65500, ' ') + "X\r\n",
             QStringLiteral("Das Paar in Zeile 1 der Austauschdatei „%1“ macht die Kopfzeile länger als 64 KB (65.536 Bytes)")},
        };
        for (const auto& [text, message] : cases) {
            rastolin::test::writeFile(xch, text);
            // Each case gets a new window, so the error list starts empty and the count of 1
            // belongs to this case.
            auto f = makeForm();
            m_dialogs->open.push_back({q(sample())});
            f->SpeedButton1Click();
            QCOMPARE(m_dialogs->errors.size(), 1);
            QVERIFY2(m_dialogs->errors.front().contains(message.arg(q(xch))), qPrintable(m_dialogs->errors.front()));
            QVERIFY(!std::filesystem::exists(m_dir->file("Mai_lst.txt")));
        }
    }

    void batchMode_data()
    {
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // a part of standard error; none when empty
        QTest::addColumn<QString>("result");  // the result file expected, none when empty
        QTest::addColumn<bool>("script");
        // The screen travels as an int, because the enum is not registered as a type for test
        // data.
        QTest::addColumn<int>("screen");
        const QString lst = QStringLiteral("Mai.lst");
        const int offscreen = int(Screen::Offscreen);
        // An empty message is a strict demand: the program must then write nothing at all to
        // standard error.
        QTest::newRow("OneReport") << QStringList{lst} << 0 << QString() << QStringLiteral("Mai_lst.txt") << true << offscreen;
        QTest::newRow("SeveralReportsJoined") << QStringList{lst, QStringLiteral("Juni.lst")} << 0 << QString()
                                              << QStringLiteral("Mai_lst.txt") << true << offscreen;
        // Offscreen nobody could close an error box or see the open window:
        // the message goes to standard error and the program ends with status 1.
        QTest::newRow("ErrorWithoutAScreen") << QStringList{QStringLiteral("bad.lst")} << 1
                                             << QStringLiteral("„B;C“") << QStringLiteral("bad_lst.txt") << false << offscreen;
        QTest::newRow("UnreadableReport") << QStringList{QStringLiteral("fehlt.lst")} << 1
                                          << QStringLiteral("fehlt.lst“ kann nicht gelesen werden") << QString() << false << offscreen;
        // The readable report alone would give a result; the missing one beside it must prevent
        // that, so no result is expected.
        QTest::newRow("UnreadableAmongSeveral") << QStringList{lst, QStringLiteral("fehlt.lst")} << 1
                                                << QStringLiteral("fehlt.lst“ kann nicht gelesen werden") << QString()
                                                << false << offscreen;
        // Qt's note about a missing runtime folder is no message of the program's.
        QTest::newRow("NoRuntimeFolder") << QStringList{lst} << 0 << QString() << QStringLiteral("Mai_lst.txt") << true
                                         << int(Screen::OffscreenNoRuntimeFolder);
        // Without any display a named report is converted as offscreen;
        // without a report there is nothing to do but say why.
        QTest::newRow("NoDisplay") << QStringList{lst} << 0 << QString() << QStringLiteral("Mai_lst.txt") << true
                                   << int(Screen::None);
        QTest::newRow("NoDisplayUnreadable") << QStringList{QStringLiteral("fehlt.lst")} << 1
                                             << QStringLiteral("fehlt.lst“ kann nicht gelesen werden") << QString()
                                             << false << int(Screen::None);
        QTest::newRow("NoDisplayNoReport") << QStringList{} << 1 << QStringLiteral("Kein Bildschirm gefunden")
                                           << QString() << false << int(Screen::None);
    }
    void batchMode()
    {
        QFETCH(QStringList, reports);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, result);
        QFETCH(bool, script);
        QFETCH(int, screen);
        const Batch run = runBatch(reports, Screen(screen));
        QCOMPARE(run.status, status);
        if (message.isEmpty())
            QCOMPARE(run.err, QString());
        else
            QVERIFY2(run.err.startsWith(QStringLiteral("rastolin: ")) && run.err.contains(message)
                         && run.err.count(QLatin1Char('\n')) == 1,
                     qPrintable(run.err));

        const std::string txt = m_dir->file(result.toStdString());
        const std::string sql = rastolin::changeExtension(txt, ".sql");
        // For a case without a result both sides are false; the next check then makes sure that
        // Mai_lst.txt was not written.
        QCOMPARE(!result.isEmpty() && std::filesystem::exists(txt), !result.isEmpty());
        QCOMPARE(std::filesystem::exists(m_dir->file("Mai_lst.txt")), result == QStringLiteral("Mai_lst.txt"));
        QCOMPARE(!result.isEmpty() && std::filesystem::exists(sql), script);
        if (status != 0)
            return;
        // One report has stored results to compare with. For joined reports the converter is the
        // measure, as below.
        if (reports.size() == 1) {
            QCOMPARE(rastolin::test::readFile(txt), rastolin::test::readFile(rastolin::test::dataFile("e2e/Mai_lst.txt")));
            QCOMPARE(rastolin::test::readFile(sql), rastolin::test::readFile(rastolin::test::dataFile("e2e/Mai_lst.sql")));
        }
        // The same bytes as the converter on the same reports.
        const auto windowTxt = rastolin::test::readFile(txt);
        const auto windowSql = rastolin::test::readFile(sql);
        // Removed so that the converter has to write both files itself.
        std::filesystem::remove(txt);
        std::filesystem::remove(sql);
        std::vector<std::string> converted;
        for (const auto& r : reports)
            converted.push_back(m_dir->file(r.toStdString()));
        convertAsTheConverter(converted);
        QCOMPARE(windowTxt, rastolin::test::readFile(txt));
        QCOMPARE(windowSql, rastolin::test::readFile(sql));
    }

    void helpAndVersion_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("help"); // else the version
        QTest::newRow("--help") << QStringList{"--help"} << true;
        QTest::newRow("-h") << QStringList{"-h"} << true;
        QTest::newRow("--version") << QStringList{"--version"} << false;
        QTest::newRow("-V") << QStringList{"-V"} << false;
        // As the converter takes them: anywhere, and help before the version.
        QTest::newRow("AfterAReport") << QStringList{"Mai.lst", "--help"} << true;
        QTest::newRow("HelpAndVersion") << QStringList{"-V", "-h"} << true;
    }
    void helpAndVersion()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, help);
        // Without any display: neither needs a window.
        const Batch r = run(args, Screen::None);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());
        // Covers the case with a report among the arguments.
        QVERIFY(!std::filesystem::exists(m_dir->file("Mai_lst.txt")));
        QProcess convert;
        // The converter's own output is the measure, so the two programs cannot drift apart in
        // version or wording.
        convert.start(QStringLiteral(RASTOLIN_CONVERT_EXE), {help ? QStringLiteral("--help") : QStringLiteral("--version")});
        QVERIFY(convert.waitForFinished(30000));
        QCOMPARE(convert.exitCode(), 0);
        const QString converter = QString::fromUtf8(convert.readAllStandardOutput());
        if (!help) {
            // The version texts may differ in the program's name and in nothing else.
            QCOMPARE(r.out, QString(converter).replace(QStringLiteral("rastolin-convert"), QStringLiteral("rastolin")));
            return;
        }
        QVERIFY2(r.out.startsWith(QStringLiteral("Aufruf: rastolin [BERICHT...]\n")), qPrintable(r.out));
        for (const QString& line : r.out.split(QLatin1Char('\n')))
            QVERIFY2(line.size() < 80, qPrintable(line));
        // The options in the converter's own words, and where to read on.
        for (const char* option : {"  -h, --help ", "  -V, --version "}) {
            // Cuts out what the converter prints behind the option up to the end of its line; the
            // window program must print the same row.
            const QString row = converter.section(QLatin1String(option), 1).section(QLatin1Char('\n'), 0, 0);
            QVERIFY2(r.out.contains(QLatin1String(option) + row + QLatin1Char('\n')), option);
        }
        QVERIFY(r.out.contains(QStringLiteral("rastolin-convert --help")));
        QVERIFY(r.out.contains(QStringLiteral("man rastolin")));
    }

    void otherArgumentsAreReports_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("result"); // none when it cannot be read
        // Four arguments that look like options but are not known as such. Each is taken as a
        // report name: the first exists and is converted, the others fail as missing files.
        QTest::newRow("ADashReport") << "-x.lst" << "-x_lst.txt";
        QTest::newRow("LowerCaseV") << "-v" << QString();
        QTest::newRow("LongHelpMisspelt") << "--hilfe" << QString();
        QTest::newRow("EndOfOptions") << "--" << QString();
    }
    void otherArgumentsAreReports()
    {
        QFETCH(QString, arg);
        QFETCH(QString, result);
        std::filesystem::copy_file(sample(), m_dir->file("-x.lst"));
        const Batch r = run({arg}, Screen::None);
        // Nothing on standard output shows that the argument was not taken for a request for help
        // or the version.
        QCOMPARE(r.out, QString());
        if (result.isEmpty()) {
            QCOMPARE(r.status, 1);
            QCOMPARE(r.err, QStringLiteral("rastolin: Die Datei „%1“ kann nicht gelesen werden: Datei oder Ordner nicht "
                                           "gefunden.\n").arg(arg));
            return;
        }
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());
        const std::string txt = m_dir->file(result.toStdString());
        const auto windowTxt = rastolin::test::readFile(txt);
        std::filesystem::remove(txt);
        convertAsTheConverter({m_dir->file(arg.toStdString())});
        QCOMPARE(windowTxt, rastolin::test::readFile(txt));
    }

    void windowStartedByHandPrintsNothing()
    {
        // It stays open for the user, so it is ended after a while; Qt's note
        // about the runtime folder comes, if at all, before the window shows.
        const Batch r = run({}, Screen::OffscreenNoRuntimeFolder, 2000);
        // The status is not checked, as a window that had to be ended gives -1.
        QCOMPARE(r.err, QString());
    }

    void qtNotesStayOffStandardError()
    {
        QTemporaryFile capture;
        QVERIFY(capture.open());
        // Text still in the buffer belongs to the real standard error and must leave before the
        // descriptor is turned.
        std::fflush(stderr);
        // A copy of the descriptor, to restore it later. The whole process writes to the temporary
        // file in between, so output that bypasses Qt would be caught too.
        const int standardError = ::dup(2);
        ::dup2(capture.handle(), 2);
        const QtMessageHandler previous = holdBackQtNotes();
        // One message of each kind below an abort, the first worded like Qt's own note about the
        // runtime folder.
        qWarning("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-test'");
        qCritical("a critical note");
        qInfo("an informative note");
        qInstallMessageHandler(previous);
        // Flushed while descriptor 2 still leads to the file; later the text would land on the
        // real standard error unseen.
        std::fflush(stderr);
        ::dup2(standardError, 2);
        ::close(standardError);
        QCOMPARE(capture.readAll(), QByteArray());
    }

    void qtAbortNamesItsReason()
    {
        const Batch r = run({}, Screen::Unreachable);
        // Qt aborts when it cannot reach the display, which counts as a crash and so as -1.
        QCOMPARE(r.status, -1);
        const QStringList lines = r.err.split(QLatin1Char('\n'));
        // The reason comes on the first line, under the program's name and with the display it
        // tried; what follows is not checked.
        QVERIFY2(lines.front().startsWith(QStringLiteral("rastolin: ")) && lines.front().contains(QStringLiteral(":4711")),
                 qPrintable(r.err));
    }

    void batchModeFindsTheExchangeFileInTheConfigFolder()
    {
        // Nothing beside the program in the build folder, so the one in the
        // user's configuration folder renames the column.
        const auto folder = m_settingsDir.path() / "rastolin";
        std::filesystem::create_directories(folder);
        rastolin::test::writeFile((folder / "rastolin.xch").string(), "ORT=WOHNORT\r\n");
        // Run as a process, because makeForm passes a path of its own and so skips the search for
        // the file.
        const Batch run = runBatch({QStringLiteral("Mai.lst")});
        // Removed before the first check can leave the function: the settings folder is shared,
        // and the file would rename columns in later runs.
        std::filesystem::remove(folder / "rastolin.xch");
        QCOMPARE(run.status, 0);
        const auto result = rastolin::test::readFile(m_dir->file("Mai_lst.txt"));
        // ORT appears under its new name. KTO_NR shows as KTONR without any pair for it, and Sel
        // and DVN are added by the conversion.
        QVERIFY(result.starts_with("Sel,DVN,KTONR,NAME,WOHNORT,BETRAG\r\n"));
    }

    void unreadableBatchReportIsShownAndTheWindowStaysUsable_data()
    {
        QTest::addColumn<QStringList>("reports");
        QTest::newRow("OneReport") << QStringList{QStringLiteral("fehlt.lst")};
        QTest::newRow("AmongSeveral") << QStringList{QStringLiteral("Mai.lst"), QStringLiteral("fehlt.lst")};
    }
    void unreadableBatchReportIsShownAndTheWindowStaysUsable()
    {
        QFETCH(QStringList, reports);
        QString dialogsMessage;
        {
            // This first window only supplies the message the open dialog leads to, so the wording
            // need not be repeated here.
            auto f = makeForm();
            m_dialogs->open.push_back({q(m_dir->file("fehlt.lst"))});
            f->SpeedButton1Click();
            QCOMPARE(m_dialogs->errors.size(), 1);
            dialogsMessage = m_dialogs->errors.front();
        }
        QStringList args;
        for (const QString& r : reports)
            args << q(m_dir->file(r.toStdString()));
        auto f = makeForm(args);
        // makeForm stopped the timer, so its tick is given by hand; it starts the batch with the
        // arguments.
        f->Timer1Timer();
        // The open dialog's message for the same file; the program will end with 1.
        QCOMPARE(m_dialogs->errors, QStringList{dialogsMessage});
        QCOMPARE(f->exitStatus(), 1);
        QVERIFY(f->SpeedButton1->isEnabled());
        QVERIFY(f->SpeedButton3->isEnabled());

        // The user takes over: a target, then a report through the dialog.
        m_dialogs->save.push_back(q(m_dir->file("ziel.txt")));
        // With arguments this button does nothing at first. After the failed batch it has to work
        // again, or the user would be left with a window of no use.
        f->SpeedButton3Click();
        QCOMPARE(f->ErgebnisFN->text(), QStringLiteral("ziel.txt"));
        m_dialogs->open.push_back({q(second())});
        f->SpeedButton1Click();
        QCOMPARE(m_dialogs->errors.size(), 1);
        QCOMPARE(f->InputFN->text(), QStringLiteral("Juni.lst"));
        // The script beside the chosen target shows that the job ran to its end.
        QVERIFY(std::filesystem::exists(m_dir->file("ziel.sql")));
        // A later success does not wipe out the failed batch: whoever started the program still
        // learns of it through the status.
        QCOMPARE(f->exitStatus(), 1);
    }

    void batchTickWaitsForARunningJob()
    {
        auto f = makeForm({q(sample())});
        // Stands for a job in progress; the tick must leave the report alone.
        f->job().running = true;
        f->Timer1Timer();
        QVERIFY(!std::filesystem::exists(m_dir->file("Mai_lst.txt")));
        f->job().running = false;
        // Nobody calls the tick again, and makeForm had stopped the timer. The conversion can come
        // only if the tick that was turned away set the timer going once more.
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(m_dir->file("Mai_lst.sql")), 5000);
    }

    void targetButtonDoesNothingWithArguments()
    {
        auto f = makeForm({q(sample())});
        m_dialogs->save.push_back(q(m_dir->file("x.txt")));
        f->SpeedButton3Click();
        // The queued answer is still there, so the dialog was never asked.
        QCOMPARE(m_dialogs->save.size(), std::size_t(1));
        QCOMPARE(f->ErgebnisFN->text(), QString(32, QLatin1Char('.')));
    }

    void keyboardOnlyOpensConvertsAndReadsTheResultName()
    {
        auto f = makeForm();
        QVERIFY(activate(f.get()));
        m_dialogs->open.push_back({q(sample())});
        // The key goes to the window and not to the button, so it is the shortcut that has to find
        // its way.
        QTest::keyClick(f.get(), Qt::Key_Q, Qt::AltModifier);
        QTRY_VERIFY(std::filesystem::exists(m_dir->file("Mai_lst.sql")));
        QCOMPARE(m_dialogs->startFolders.size(), 1);
        QVERIFY(m_dialogs->errors.isEmpty());
        // Tab on to the result's name and read it as a screen reader does.
        for (int i = 0; i < 20 && QApplication::focusWidget() != f->ErgebnisFN; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f->ErgebnisFN);
        QCOMPARE(accessible(f->ErgebnisFN, QAccessible::Name), QStringLiteral("Ergebnisdatei"));
        // The name says what the field is, the value what it holds; a reader speaks both.
        QCOMPARE(accessible(f->ErgebnisFN, QAccessible::Value), QStringLiteral("Mai_lst.txt"));
    }

    void fileButtonsAnswerTheKeyboard_data()
    {
        QTest::addColumn<QString>("focus"); // the control that has the focus first, none when empty
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("keys");
        QTest::addColumn<bool>("opens"); // the open dialog, else the save dialog
        QTest::newRow("AltQ") << QString() << int(Qt::Key_Q) << int(Qt::AltModifier) << true;
        QTest::newRow("AltZ") << QString() << int(Qt::Key_Z) << int(Qt::AltModifier) << false;
        QTest::newRow("ReturnOnSource") << "SpeedButton1" << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        // The Enter key of the number pad is another key than Return and brings its own modifier,
        // so a button that answers one may miss the other.
        QTest::newRow("EnterOnSource") << "SpeedButton1" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
        QTest::newRow("SpaceOnSource") << "SpeedButton1" << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
        QTest::newRow("ReturnOnTarget") << "SpeedButton3" << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
        QTest::newRow("SpaceOnTarget") << "SpeedButton3" << int(Qt::Key_Space) << int(Qt::NoModifier) << false;
    }
    void fileButtonsAnswerTheKeyboard()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, keys);
        QFETCH(bool, opens);
        auto f = makeForm();
        QVERIFY(activate(f.get()));
        QWidget* target = f.get();
        if (!focus.isEmpty()) {
            target = f->findChild<QWidget*>(focus);
            // The focus is set as if by Tab, the way a keyboard user gets there.
            target->setFocus(Qt::TabFocusReason);
        }
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(keys));
        // No answers are queued, so whichever dialog is asked ends as cancelled. The sum of 1 also
        // rules out that one key press opens two.
        QTRY_COMPARE(m_dialogs->startFolders.size() + m_dialogs->startFiles.size(), 1);
        QCOMPARE(m_dialogs->startFolders.size(), opens ? 1 : 0);
    }

    void everyTabStopIsNamedAndShowsItsFocus_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QStringList>("stops");
        // The order in which Tab walks, beginning at the memo, where the test puts the focus.
        const QStringList automatic{"REMemo", "SpeedButton3", "ErgebnisFN", "SpeedButton1", "InputFN"};
        QTest::newRow("AutomaticMode") << false << automatic;
        QStringList manual = automatic;
        // Freed by the gesture, the mode box can take the focus and comes before the source
        // button.
        manual.insert(3, QStringLiteral("AutomatikCB"));
        // The boxes follow in the order Tab takes them, which is not that of their numbers: 4
        // comes after 1, and 9 is the last.
        for (const int n : {1, 4, 2, 3, 5, 6, 7, 8, 10, 11, 9})
            manual << QStringLiteral("CheckBox%1").arg(n);
        QTest::newRow("ManualMode") << true << manual;
    }
    void everyTabStopIsNamedAndShowsItsFocus()
    {
        QFETCH(bool, manual);
        QFETCH(QStringList, stops);
        auto f = makeForm();
        if (manual) {
            f->Image2MouseDown(kUnlock);
            f->AutomatikCB->setChecked(false);
        }
        QVERIFY(activate(f.get()));
        f->REMemo->setFocus(Qt::TabFocusReason);
        QStringList visited, problems;
        // Ends when Tab returns to a control already visited, so a full round is walked whatever
        // its length. A focus that is lost ends it as well, and the list is then too short.
        for (QWidget* w = QApplication::focusWidget(); w && !visited.contains(w->objectName());
             w = QApplication::focusWidget()) {
            visited << w->objectName();
            const QString name = accessible(w, QAccessible::Name);
            qInfo("%s: %s", qPrintable(w->objectName()), qPrintable(name));
            // A name made of dots alone is no better than none: a reader would have nothing to
            // say.
            if (name.isEmpty() || name.count(QLatin1Char('.')) == name.size())
                problems << w->objectName() + QStringLiteral(" has no name");
            // The control is pictured with the focus and again after Tab has moved on. Two equal
            // pictures mean that nothing on screen shows where the focus is.
            const QImage focused = w->grab().toImage();
            QTest::keyClick(w, Qt::Key_Tab);
            if (w->grab().toImage() == focused)
                problems << w->objectName() + QStringLiteral(" shows no focus");
        }
        // The faults are gathered over the whole round and shown together, instead of ending at
        // the first one.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
        QCOMPARE(visited, stops);
    }

    void accessibleNamesAndDescriptions_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description"); // none when empty
        // The labels beside the buttons carry a description of what a click does; their visible
        // captions are padded with dots, which the name leaves out.
        QTest::newRow("Label3") << "Label3" << "Daten-Quelle" << "Öffnet einen oder mehrere Berichte und wandelt sie um.";
        QTest::newRow("Label1") << "Label1" << "Daten-Ziel" << "Wählt die Ergebnisdatei; das SQL-Skript kommt daneben.";
        QTest::newRow("AutomatikCB") << "AutomatikCB" << "Automatik-Modus" << QString();
        QTest::newRow("CheckBox10") << "CheckBox10" << "Ergebnis im Format" << QString();
        QTest::newRow("CheckBox11") << "CheckBox11" << "Groß-/Kleinschreibung sicherstellen" << QString();
        QTest::newRow("SpeedButton2") << "SpeedButton2" << "zurück" << QString();
        QTest::newRow("Label5") << "Label5" << "Berichte als Tabelle und SQL" << QString();
        QTest::newRow("Image2") << "Image2" << "Rastolin-Logo"
                                << "Mit gehaltener Umschalt- und Strg-Taste gibt die mittlere Maustaste auf dem Bild "
                                   "das Kästchen „Automatik-Modus“ frei oder sperrt es wieder.";
        QTest::newRow("AscAnsLbl") << "AscAnsLbl" << "Zeichensatz des Ergebnisses"
                                   << "ANSI oder ASCII; ein Klick oder Doppelklick wechselt ihn.";
        QTest::newRow("ANFANGPos") << "ANFANGPos" << "Zeile von ANFANG" << QString();
        QTest::newRow("ENDEPos") << "ENDEPos" << "Zeile von ENDE" << QString();
        QTest::newRow("LeadingBlanks") << "LeadingBlanks" << "Anzahl führender Leerstellen" << QString();
        QTest::newRow("RELinesAmount") << "RELinesAmount" << "Zeilenzahl" << QString();
        QTest::newRow("InfoLbl") << "InfoLbl" << "Hinweis" << QString();
        QTest::newRow("VersionLbl") << "VersionLbl" << "Version" << QString();
        QTest::newRow("InputFN") << "InputFN" << "Bericht" << "Name des Berichts, der umgewandelt wird.";
        QTest::newRow("REMemo") << "REMemo" << "Arbeitstext"
                                << "Der Text nach dem letzten Schritt. Pfeiltasten blättern; ein Linksklick speichert "
                                   "ihn, ein Rechtsklick ändert die Schriftgröße.";
        QTest::newRow("ProgressBar") << "ProgressBar" << "Fortschritt" << "Wie viele Schritte der Umwandlung getan sind.";
    }
    void accessibleNamesAndDescriptions()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(QString, description);
        auto f = makeForm();
        auto* w = f->findChild<QWidget*>(control);
        // A control that is missing under this name must fail here rather than crash in the next
        // call.
        QVERIFY(w);
        QCOMPARE(accessible(w, QAccessible::Name), name);
        QCOMPARE(accessible(w, QAccessible::Description), description);
    }

    void noControlIsReadWithDotsOrEnglish()
    {
        auto f = makeForm();
        // Manual mode makes the panel and its boxes visible, so they fall under the check for
        // missing names too.
        f->Image2MouseDown(kUnlock);
        f->AutomatikCB->setChecked(false);
        QStringList problems;
        for (QWidget* w : f->findChildren<QWidget*>()) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            // Widgets that Qt makes for itself have names that begin with "qt_" and are not the
            // window's to name.
            if (!iface || w->objectName().startsWith(QLatin1String("qt_")))
                continue;
            const QString name = iface->text(QAccessible::Name);
            const QString description = iface->text(QAccessible::Description);
            const QString value = iface->text(QAccessible::Value);
            // Dots and the ampersand belong to the drawn caption; either one in the name would
            // mean that the caption was handed on unchanged.
            if (name.contains(QLatin1String("..")) || name.contains(QLatin1Char('&')))
                problems << w->objectName() + QStringLiteral(" is named „%1“").arg(name);
            if (value.contains(QLatin1String("..")))
                problems << w->objectName() + QStringLiteral(" has the value „%1“").arg(value);
            // These are pieces of the hints on screen, which must not serve as descriptions.
            if (description.contains(QLatin1String("Click")) || description.contains(QLatin1String(" !")))
                problems << w->objectName() + QStringLiteral(" is described as „%1“").arg(description);
            // The panels are frames that group, and need no name.
            const bool panel = qobject_cast<QFrame*>(w) && !qobject_cast<QLabel*>(w);
            if (!panel && name.isEmpty() && w->isVisible())
                problems << w->objectName() + QStringLiteral(" has no name");
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
        // The hints on screen stay as they were.
        QCOMPARE(f->Label3->toolTip(), QStringLiteral("Click !"));
        QCOMPARE(f->Label1->toolTip(), QStringLiteral("Click !"));
        QCOMPARE(f->AscAnsLbl->toolTip(), QStringLiteral("Doppelklick ändert !"));
    }

    void accessibleValues_data()
    {
        QTest::addColumn<QString>("report"); // the job's, none when empty
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        const QString none, mai = QStringLiteral("Mai.lst"), unmarked = QStringLiteral("ohne.lst");
        QTest::newRow("ANFANGPosNotSearched") << none << false << "ANFANGPos" << "noch nicht gesucht";
        QTest::newRow("ANFANGPosFound") << mai << false << "ANFANGPos" << "3";
        // The report has no markers, and manual mode allows the search for ANFANG to run alone, by
        // the tick further down.
        QTest::newRow("ANFANGPosNotFound") << unmarked << true << "ANFANGPos" << "nicht gefunden";
        QTest::newRow("ENDEPosNotSearched") << none << false << "ENDEPos" << "noch nicht gesucht";
        QTest::newRow("ENDEPosFound") << mai << false << "ENDEPos" << "23";
        QTest::newRow("LeadingBlanksNone") << none << false << "LeadingBlanks" << "noch nicht bestimmt";
        QTest::newRow("LeadingBlanksFound") << mai << false << "LeadingBlanks" << "5";
        QTest::newRow("RELinesAmountNone") << none << false << "RELinesAmount" << "noch nicht gezählt";
        // Counted after the whole job, so it is the 7 lines of the result and not the length of
        // the report.
        QTest::newRow("RELinesAmountCounted") << mai << false << "RELinesAmount" << "7 Zeilen";
        QTest::newRow("InfoLblNone") << none << false << "InfoLbl" << "keiner";
        QTest::newRow("InputFNNone") << none << false << "InputFN" << "noch keiner";
        QTest::newRow("InputFNChosen") << mai << false << "InputFN" << "Mai.lst";
        QTest::newRow("ErgebnisFNNone") << none << false << "ErgebnisFN" << "noch keine";
        QTest::newRow("ErgebnisFNDerived") << mai << false << "ErgebnisFN" << "Mai_lst.txt";
        QTest::newRow("AscAnsLbl") << none << false << "AscAnsLbl" << "ANSI";
        QTest::newRow("VersionLbl") << none << false << "VersionLbl" << "1.21  2017Nov07 /realCase";
    }
    void accessibleValues()
    {
        QFETCH(QString, report);
        QFETCH(bool, manual);
        QFETCH(QString, control);
        QFETCH(QString, value);
        rastolin::test::writeFile(m_dir->file("ohne.lst"), "Kopf\r\n  KONTO  NAME\r\n  4712   Huber\r\n");
        auto f = makeForm();
        if (manual) {
            f->Image2MouseDown(kUnlock);
            f->AutomatikCB->setChecked(false);
        }
        if (!report.isEmpty()) {
            m_dialogs->open.push_back({q(m_dir->file(report.toStdString()))});
            f->SpeedButton1Click();
            // In manual mode loading runs no step; this tick starts the one search the case asks
            // about.
            if (manual)
                tick(f->CheckBox1);
        }
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.join(QLatin1Char('\n'))));
        auto* w = f->findChild<QWidget*>(control);
        // Where the screen shows dots or question marks, the accessible value says in words what
        // they mean.
        QCOMPARE(accessible(w, QAccessible::Value), value);
        // Read as text too, where a reader reads along the characters.
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(w)->textInterface();
        QVERIFY(text);
        // The value and the text are two ways to the same content, and a reader may use either.
        QCOMPARE(text->text(0, text->characterCount()), value);
    }


    void memoReadsTheLinesInSight_data()
    {
        QTest::addColumn<int>("downs"); // presses of the down arrow in the memo
        QTest::addColumn<bool>("ansi"); // the memo's font switched by the character-set label
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("value");
        // The result of the sample in order, with the header first. The second column is the
        // result's name without its extension.
        const QStringList afterJob{
            R"("Sel","DVN","KTONR","NAME","ORT","BETRAG")",
            R"("","Mai_lst","4711","Müller GmbH","Köln","1.234,50")",
            R"("","Mai_lst","4712","Bäckerei ""Zum Korn""","Düsseldorf","980,00")",
            R"("","Mai_lst","4714","Weiß, Anna","Lüdenscheid","12,00")",
            R"("","Mai_lst","4718","Café Élysée","","7,10")",
            R"("","Mai_lst","4715","ÖZTÜRK & SÖHNE","Überlingen","500,00")",
            R"("","Mai_lst","4716","Straße AG","Gießen","75,25")",
        };
        QTest::newRow("AfterTheJob") << 0 << false << afterJob << "7 Zeilen, zu sehen 1 bis 7";
        // Each press moves the view by one line, so two presses hide the first two lines.
        QTest::newRow("ScrolledDown") << 2 << false << afterJob.mid(2) << "7 Zeilen, zu sehen 3 bis 7";
        // The same bytes as the memo then draws them: code page 1252.
        QTest::newRow("AsAnsi") << 6 << true << QStringList{QStringLiteral(R"("","Mai_lst","4716","Stra)")
                                                            + QChar(0xe1) + QStringLiteral(R"(e AG","Gie)") + QChar(0xe1)
                                                            + QStringLiteral(R"(en","75,25")")}
                                << "7 Zeilen, zu sehen 7 bis 7";
    }
    void memoReadsTheLinesInSight()
    {
        QFETCH(int, downs);
        QFETCH(bool, ansi);
        QFETCH(QStringList, lines);
        QFETCH(QString, value);
        auto f = makeForm();
        m_dialogs->open.push_back({q(sample())});
        f->SpeedButton1Click();
        QAccessibleInterface* memo = QAccessible::queryAccessibleInterface(f->REMemo);
        QCOMPARE(memo->role(), QAccessible::EditableText);
        // A reader must present the memo as text of several lines that cannot be edited, although
        // its role is that of editable text.
        QVERIFY(memo->state().readOnly && memo->state().multiLine);
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(f->REMemo, Qt::Key_Down);
        if (ansi)
            f->AscAnsLblClick();
        QAccessibleTextInterface* text = memo->textInterface();
        QVERIFY(text);
        const QString shown = lines.join(QLatin1Char('\n'));
        // The text consists of the lines in sight, joined by line feeds, and not of the whole
        // list.
        QCOMPARE(text->text(0, text->characterCount()), shown);
        QCOMPARE(memo->text(QAccessible::Value), value);
    }

    void memoTellsWhereEachCharacterIs()
    {
        auto f = makeForm();
        m_dialogs->open.push_back({q(sample())});
        f->SpeedButton1Click();
        f->REMemo->setPointSize(9); // characters wide enough to point at
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(f->REMemo)->textInterface();
        const QString shown = text->text(0, text->characterCount());
        const QStringList lines = shown.split(QLatin1Char('\n'));
        // The offsets below count on exactly these seven lines all being in sight.
        QVERIFY(lines.size() == 7 && lines[1].contains(QStringLiteral("\"Müller GmbH\"")));
        QRect previous;
        const int lastLine = int(shown.lastIndexOf(QLatin1Char('\n'))) + 1;
        // A line feed counts as one character, so the second line begins at the size of the first
        // plus 1. The offsets cover the starts of lines and places further inside.
        for (const int offset : {0, 1, 10, int(lines[0].size()) + 1, int(lines[0].size()) + 25, lastLine, lastLine + 20}) {
            const QRect rect = text->characterRect(offset);
            // Accessible rectangles are in screen coordinates, while the memo's own area begins at
            // 0.
            const QRect local(f->REMemo->mapFromGlobal(rect.topLeft()), rect.size());
            QVERIFY2(f->REMemo->rect().contains(local), qPrintable(QString::number(offset)));
            QVERIFY(local.width() > 0 && local.height() > 0);
            // The offsets rise, so each rectangle must lie further down or further right than the
            // one before; the first has none to compare with.
            QVERIFY(local.top() > previous.top() || local.left() > previous.left() || previous.isNull());
            // The way back: the middle of a character's rectangle must give the same offset again.
            QCOMPARE(text->offsetAtPoint(rect.center()), offset);
            previous = local;
        }
        // The last row of pixels lies below the seventh line, where there is no character; -1 says
        // so.
        QCOMPARE(text->offsetAtPoint(f->REMemo->mapToGlobal(QPoint(0, f->REMemo->height() - 1))), -1);
    }

    void memoReadsOnlyWhatFits()
    {
        auto f = makeForm();
        rastolin::WorkList::Lines many;
        for (int i = 1; i <= 200000; ++i)
            many.push_back("Zeile " + std::to_string(i) + "\t\x81");
        f->REMemo->setLines(rastolin::WorkList(many));
        QAccessibleInterface* memo = QAccessible::queryAccessibleInterface(f->REMemo);
        QAccessibleTextInterface* text = memo->textInterface();
        const QStringList first = text->text(0, text->characterCount()).split(QLatin1Char('\n'));
        const int rows = int(first.size());
        // At most one line may be cut off at the lower edge. A text of all 200000 lines would fail
        // here, and a reader would have to wait for it.
        QVERIFY2(rows > 1 && rows * f->REMemo->fontMetrics().lineSpacing() < f->REMemo->height() + f->REMemo->fontMetrics().lineSpacing(),
                 qPrintable(QString::number(rows)));
        // As drawn: the tab widened, the byte in code page 850.
        QCOMPARE(first.front(), QStringLiteral("Zeile 1        ü"));
        QCOMPARE(memo->text(QAccessible::Value), QStringLiteral("200000 Zeilen, zu sehen 1 bis %1").arg(rows));
        // The text is asked for again after the jump, as it follows what is in sight.
        QTest::keyClick(f->REMemo, Qt::Key_End);
        const QStringList last = text->text(0, text->characterCount()).split(QLatin1Char('\n'));
        // The tab is as wide here, after 12 characters, as in the first line after 7, so it stands
        // for a fixed number of blanks and not for the way to the next tab stop.
        QCOMPARE(last.back(), QStringLiteral("Zeile 200000        ü"));
        QVERIFY(memo->text(QAccessible::Value).endsWith(QStringLiteral(" bis 200000")));
    }

    void progressBarTellsTheLastJob_data()
    {
        QTest::addColumn<QString>("job"); // none when empty
        QTest::addColumn<int>("stepsDone"); // -1: where the bar stopped
        QTest::addColumn<QString>("told");
        QTest::newRow("BeforeAJob") << QString() << 0 << "Noch keine Umwandlung";
        QTest::newRow("Finished") << "automatic" << 11 << "Fertig, alle 11 Schritte getan";
        // The report is in; the steps wait for the boxes.
        QTest::newRow("ManualMode") << "manual" << 0 << "0 von 11 Schritten getan";
        // The step at which the job stops is not fixed in the table; the placeholder is filled in
        // from the bar.
        QTest::newRow("Failed") << "failing" << -1 << "Abgebrochen nach %1 von 11 Schritten";
        // A cancelled dialog counts as a job that ended before its first step, not as one that
        // never began.
        QTest::newRow("NoReportChosen") << "cancelled" << 0 << "Abgebrochen nach 0 von 11 Schritten";
    }
    void progressBarTellsTheLastJob()
    {
        QFETCH(QString, job);
        QFETCH(int, stepsDone);
        QFETCH(QString, told);
        // A folder in the exchange file's place makes the analysis fail, with some steps done and
        // others not.
        if (job == QLatin1String("failing"))
            std::filesystem::create_directory(m_dir->file("rastolin.xch"));
        auto f = makeForm();
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(f->ProgressBar);
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QAccessibleValueInterface* value = bar->valueInterface();
        QVERIFY(value);
        // While the job runs: the bar's own step, until it goes back to 0.
        QStringList during, expected;
        // Called while the job runs, at every change of the bar. It notes what a reader would hear
        // at that moment and beside it what it ought to hear.
        connect(f->ProgressBar, &QProgressBar::valueChanged, f.get(), [&](int shown) {
            during << QStringLiteral("%1: %2, %3").arg(shown).arg(value->currentValue().toInt()).arg(bar->text(QAccessible::Value));
            // Going back to 0 is no step back: for that change the number of steps done is still
            // the one reached.
            const int done = shown > 0 ? shown : f->ProgressBar->stepsDone();
            expected << QStringLiteral("%1: %2, %2 von 11 Schritten").arg(shown).arg(done);
        });
        if (job == QLatin1String("manual")) {
            f->Image2MouseDown(kUnlock);
            f->AutomatikCB->setChecked(false);
        }
        // For "cancelled" the queue stays empty, but the button is pressed all the same.
        if (!job.isEmpty() && job != QLatin1String("cancelled"))
            m_dialogs->open.push_back({q(sample())});
        if (!job.isEmpty())
            f->SpeedButton1Click();
        QCOMPARE(m_dialogs->errors.size(), job == QLatin1String("failing") ? 1 : 0);
        QCOMPARE(during, expected);
        if (job == QLatin1String("automatic"))
            QCOMPARE(during.size(), 12);

        if (stepsDone < 0) {
            // It stays where the job stopped, on screen as well.
            stepsDone = f->ProgressBar->value();
            QVERIFY(stepsDone > 0 && stepsDone < 11);
            told = told.arg(stepsDone);
        } else if (!job.isEmpty()) {
            // On screen the bar is empty again after a finished job, while the accessible value
            // checked next still says 11.
            QCOMPARE(f->ProgressBar->value(), 0);
        }
        QCOMPARE(value->currentValue().toInt(), stepsDone);
        QCOMPARE(value->minimumValue().toInt(), 0);
        QCOMPARE(value->maximumValue().toInt(), 11);
        QCOMPARE(bar->text(QAccessible::Value), told);
    }

};

// Makes the QApplication the widgets need and runs the private slots. The class is declared in a
// source file, so its generated Qt code is included below, after the class is complete.
QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
