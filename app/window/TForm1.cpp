#include "TForm1.h"

#include "Accessible.h"
#include "Dialogs.h"
#include "Logo.h"
#include "QtHost.h"

#include "app/driver/Driver.h"
#include "app/driver/StepTable.h"
#include "core/Errors.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStyleOptionButton>

#include <algorithm>

using rastolin::BoxId;
using rastolin::LabelId;
using rastolin::Step;

namespace {

QString fromBytes(std::string_view s) { return QFile::decodeName(QByteArray(s.data(), static_cast<qsizetype>(s.size()))); }
std::string toBytes(const QString& s) { return QFile::encodeName(s).toStdString(); }

QSettings settings() { return QSettings(QStringLiteral("rastolin"), QStringLiteral("rastolin")); }
const QString kLastReportFolder = QStringLiteral("Dialoge/LetzterBerichtsordner");

// A result file or script that would replace a report loses the report; a
// script that would replace its result loses the result. Outputs that are no
// files are refused when the save writes them, as they always were.
void refuseClash(const rastolin::JobSettings& settings, const rastolin::JobFiles& files)
{
    using Role = rastolin::JobFiles::Role;
    const auto problem = files.firstProblem(settings, rastolin::kOnlyClashes);
    if (!problem)
        return;
    const std::string advice = " Bitte unter „Daten-Ziel“ eine andere Datei wählen.";
    if (problem->other && problem->other->role == Role::Report)
        throw rastolin::Error("„" + problem->file.path + "“ ist einer der Berichte, die umgewandelt werden, und würde "
                              "überschrieben." + advice);
    if (problem->other && problem->other->role == Role::Result && problem->file.role == Role::Script)
        throw rastolin::Error("Die Ergebnisdatei „" + problem->other->path + "“ und ihr SQL-Skript wären dieselbe Datei."
                              + advice);
    throw rastolin::Error(problem->message + advice);
}

// The widest text a control can show without cutting it.
int captionRoom(QWidget* w)
{
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
    }
    return w->contentsRect().width();
}

} // namespace

TForm1::TForm1(QStringList args, std::unique_ptr<Dialogs> dialogs, QString exchangeFile, QWidget* parent)
    : QWidget(parent), m_host(std::make_unique<QtHost>(*this)), m_dialogs(std::move(dialogs)), m_args(std::move(args))
{
    if (!m_dialogs)
        m_dialogs = std::make_unique<QtDialogs>();
    m_job.settings.exchangeFile = toBytes(exchangeFile);
    // Before any control could be asked for its interface.
    installWindowAccessibility();
    setupUi(this);
    setUpControls();
    // The timer runs from creation, arguments or not; its single tick starts a batch job.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1->start();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::setUpControls()
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(518, 276);
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/rastolin.png").arg(size));
    setWindowIcon(icon);
    setAcceptDrops(true);

    for (QLineEdit* e : {InputFN, ErgebnisFN}) {
        QPalette p = e->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        p.setColor(QPalette::Text, e == InputFN ? QColor(0, 0, 128) : QColor(255, 0, 0));
        e->setPalette(p);
        e->setCursorPosition(0);
    }
    for (auto [label, colour] : {std::pair<QLabel*, QColor>{InfoLbl, QColor(128, 64, 64)}, {AscAnsLbl, QColor(255, 0, 0)}}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
    }
    Image2->setPixmap(drawLogo(236, 125));
    // The notice and the version lie on the picture; presses go through to it.
    for (QLabel* l : {Label5, Label6, VersionLbl})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);

    QFont memoFont(QStringLiteral("Lucida Console"));
    memoFont.setStyleHint(QFont::TypeWriter);
    memoFont.setPointSize(2);
    REMemo->setFont(memoFont);

    // The range every job sets (a tick before the steps, one after each), so
    // a job that ends before its first step is read in steps too.
    ProgressBar->setRange(0, static_cast<int>(rastolin::kStepCount) + 1);
    ProgressBar->setValue(0);
    Panel2->setVisible(false);
    SpeedButton2->setVisible(false);
    fitFormFont();

    for (int n = 1; n <= rastolin::kBoxCount; ++n) {
        auto* box = findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(n));
        m_boxes[static_cast<std::size_t>(n)] = box;
        const auto caption = rastolin::boxCaption(static_cast<BoxId>(n));
        box->setText(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    }
    // A screen reader says a caption without its row of dots or the
    // mnemonic's mark; the labels that show values are named in the form.
    static const QRegularExpression trailingDots(QStringLiteral("[\\s.]+$"));
    for (QWidget* w : findChildren<QWidget*>()) {
        QString caption;
        if (auto* label = qobject_cast<QLabel*>(w))
            caption = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            caption = button->text();
        caption = shownCaption(caption).remove(trailingDots);
        if (w->accessibleName().isEmpty() && !caption.isEmpty())
            w->setAccessibleName(caption);
    }
    // The boxes take the focus from top to bottom, as they are laid out.
    std::vector<QCheckBox*> byPlace(m_boxes.begin() + 1, m_boxes.end());
    std::sort(byPlace.begin(), byPlace.end(), [](QCheckBox* a, QCheckBox* b) { return a->y() < b->y(); });
    for (std::size_t i = 1; i < byPlace.size(); ++i)
        setTabOrder(byPlace[i - 1], byPlace[i]);
    // Tab order as laid out: the memo, then the panels; on Panel1 the
    // target, the mode box, then the source, each file button before its name.
    setTabOrder(REMemo, SpeedButton3);
    setTabOrder(SpeedButton3, ErgebnisFN);
    setTabOrder(ErgebnisFN, AutomatikCB);
    setTabOrder(AutomatikCB, SpeedButton1);
    setTabOrder(SpeedButton1, InputFN);
    setTabOrder(InputFN, byPlace.front());
    // Enter presses a focused file button as Space does; the name fields
    // show their focus as a field of their own.
    for (QWidget* w : {static_cast<QWidget*>(SpeedButton1), static_cast<QWidget*>(SpeedButton3),
                       static_cast<QWidget*>(InputFN), static_cast<QWidget*>(ErgebnisFN)})
        w->installEventFilter(this);

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(Label3, &ClickLabel::clicked, this, &TForm1::SpeedButton1Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
    connect(Label1, &ClickLabel::clicked, this, &TForm1::SpeedButton3Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(AutomatikCB, &QCheckBox::toggled, this, &TForm1::AutomatikCBClick);
    connect(AscAnsLbl, &ClickLabel::clicked, this, &TForm1::AscAnsLblClick);
    connect(Image2, &ClickLabel::mouseDown, this, &TForm1::Image2MouseDown);
    connect(REMemo, &MemoView::mouseDown, this, &TForm1::REMemoMouseDown);
    for (const auto& row : rastolin::kSteps)
        connect(stepBox(rastolin::boxOf(row.step)), &QCheckBox::toggled, this,
                [this, step = row.step] { stepBoxClick(step); });
    // The indicator has no handler; the state only follows the user's click.
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { m_host->boxToggledByUser(BoxId::CheckBox2, on); });
}

void TForm1::fitFormFont()
{
    // The controls are sized for a narrow 8-point face. Liberation Sans
    // Narrow keeps every caption whole at that height; should it be missing,
    // the substitute shrinks until the captions fit again.
    QFont formFont;
    formFont.setFamilies({QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans Condensed"),
                          QStringLiteral("DejaVu Sans")});
    formFont.setStyleHint(QFont::SansSerif);
    for (int pixels = 11; pixels >= 8; --pixels) {
        formFont.setPixelSize(pixels);
        setFont(formFont);
        const QFontMetrics metrics(formFont);
        bool fits = true;
        for (QWidget* w : findChildren<QWidget*>()) {
            QString text;
            if (auto* label = qobject_cast<QLabel*>(w))
                text = shownCaption(label->text());
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                text = shownCaption(button->text());
            if (w != REMemo && !text.isEmpty() && metrics.horizontalAdvance(text) > captionRoom(w))
                fits = false;
        }
        if (fits)
            break;
    }
}

QLabel* TForm1::labelOf(LabelId id) const
{
    switch (id) {
    case LabelId::ANFANGPos: return ANFANGPos;
    case LabelId::ENDEPos: return ENDEPos;
    case LabelId::LeadingBlanks: return LeadingBlanks;
    case LabelId::RELinesAmount: return RELinesAmount;
    case LabelId::InfoLbl: return InfoLbl;
    case LabelId::AscAnsLbl: return AscAnsLbl;
    }
    return InfoLbl;
}

bool TForm1::guarded(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const rastolin::Abort& e) {
        // A report named on the command line that cannot be read: the user
        // chose nothing here and must learn why nothing was converted.
        if (batchMode()) {
            m_host->setBusyCursor(false);
            m_dialogs->showError(this, QString::fromUtf8(e.what()));
        }
    } catch (const std::bad_alloc&) {
        m_host->setBusyCursor(false);
        m_dialogs->showError(this, QStringLiteral("Zu wenig Speicher für diesen Bericht."));
    } catch (const std::exception& e) {
        // An hourglass left over an error box would say the job still runs.
        m_host->setBusyCursor(false);
        m_dialogs->showError(this, QString::fromUtf8(e.what()));
    }
    return false;
}

const rastolin::Presenter& TForm1::presenter() const { return *m_host; }

void TForm1::FormCreate()
{
    m_job.files = {};
    m_job.chosenResult.reset();
    // One report takes the driver's command-line branch; several are joined
    // as the open dialog joins them (runJobOn).
    if (m_args.size() == 1)
        m_job.commandLineArgs.push_back(toBytes(m_args.front()));
}

void TForm1::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        if (const QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
        FormShow();
    }
}

void TForm1::FormShow()
{
    // Right-aligned and sized to its text: the right edge stays put.
    const int right = VersionLbl->geometry().right();
    VersionLbl->setText(QString::fromLatin1(rastolin::VersionText.data(), static_cast<qsizetype>(rastolin::VersionText.size())));
    const int w = VersionLbl->fontMetrics().horizontalAdvance(VersionLbl->text()) + 2;
    VersionLbl->setGeometry(right - w + 1, VersionLbl->y(), w, VersionLbl->height());
}

void TForm1::Timer1Timer()
{
    Timer1->stop();
    if (!batchMode())
        return;
    if (m_job.running) {
        // A job the user started is still running: the batch job waits for it.
        QTimer::singleShot(100, this, &TForm1::Timer1Timer);
        return;
    }
    DoTheJob();
}

void TForm1::SpeedButton1Click() { DoTheJob(); }

void TForm1::DoTheJob()
{
    if (m_args.size() > 1) {
        std::vector<std::string> reports;
        for (const auto& a : m_args)
            reports.push_back(toBytes(a));
        runJobOn(std::move(reports));
        return;
    }
    if (!runGuardedJob() && batchMode())
        leaveBatchMode();
}

bool TForm1::runGuardedJob()
{
    // runJob turns a second job away while one runs; the bar keeps the first.
    if (m_job.running)
        return true;
    ProgressBar->jobStarted();
    const bool done = guarded([this] { rastolin::runJob(m_job, *m_host); });
    ProgressBar->jobEnded(!done);
    return done;
}

void TForm1::runJobOn(std::vector<std::string> reports)
{
    if (m_job.running)
        return;
    const bool batch = m_args.size() > 1;
    m_host->giveReports(std::move(reports));
    const bool done = runGuardedJob();
    m_host->dropGivenReports();
    if (!batch)
        return;
    if (!done) {
        leaveBatchMode();
        return;
    }
    // Several arguments: a batch job like one argument, which ends the
    // program once an automatic job has written its files.
    m_host->fileButtonsEnabled(false);
    if (m_job.settings.automatic && !m_job.work.workList)
        m_host->requestTerminate();
}

void TForm1::leaveBatchMode()
{
    m_batchFailed = true;
    m_args.clear();
    m_job.commandLineArgs.clear();
    m_host->fileButtonsEnabled(true);
}

QString TForm1::shownCaption(QString caption)
{
    // "&&" stands for one ampersand: removing the first skips the second.
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (caption[i] == QLatin1Char('&'))
            caption.remove(i, 1);
    return caption;
}

bool TForm1::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && (watched == SpeedButton1 || watched == SpeedButton3)) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            static_cast<QToolButton*>(watched)->animateClick();
            return true;
        }
    } else if ((e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)
               && (watched == InputFN || watched == ErgebnisFN)) {
        // The fields lie on the button face; with the focus they become a
        // field in the base colour, so the focus can be seen where it is.
        auto* edit = static_cast<QLineEdit*>(watched);
        QPalette p = edit->palette();
        const QPalette standard = QApplication::palette(edit);
        p.setColor(QPalette::Base, standard.color(e->type() == QEvent::FocusIn ? QPalette::Base : QPalette::Button));
        edit->setPalette(p);
    }
    return QWidget::eventFilter(watched, e);
}

void TForm1::refuseTargetAmong(const std::vector<std::string>& reports) const
{
    refuseClash(m_job.settings, rastolin::JobFiles::of(reports, m_job.chosenResult, std::nullopt, m_job.settings.load));
}

QString TForm1::lastReportFolder() { return settings().value(kLastReportFolder).toString(); }

void TForm1::rememberReportFolder(const std::string& report)
{
    settings().setValue(kLastReportFolder, QFileInfo(fromBytes(report)).absolutePath());
}

std::optional<std::vector<std::string>> TForm1::droppedReports(const QDropEvent* e) const
{
    // Taken as the open dialog's choice, so refused where that dialog would
    // not open, and for what it would not list: a folder or a remote file.
    // Only a copy: a file manager honours a move by deleting the report.
    if (batchMode() || m_job.running || !e->mimeData()->hasUrls() || !(e->possibleActions() & Qt::CopyAction))
        return std::nullopt;
    std::vector<std::string> reports;
    for (const QUrl& url : e->mimeData()->urls()) {
        if (!url.isLocalFile() || QFileInfo(url.toLocalFile()).isDir())
            return std::nullopt;
        reports.push_back(toBytes(url.toLocalFile()));
    }
    if (reports.empty())
        return std::nullopt;
    return reports;
}

bool TForm1::takeAsCopy(QDropEvent* e) const
{
    if (!droppedReports(e)) {
        e->ignore();
        return false;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    return true;
}

void TForm1::dragEnterEvent(QDragEnterEvent* e) { takeAsCopy(e); }
void TForm1::dragMoveEvent(QDragMoveEvent* e) { takeAsCopy(e); }

void TForm1::dropEvent(QDropEvent* e)
{
    if (takeAsCopy(e))
        runJobOn(*droppedReports(e));
}

void TForm1::ShowResultFileName()
{
    const auto& files = m_job.files;
    m_host->showResult(files.reports.empty() ? std::string() : files.reports.front(), files.result);
}

void TForm1::CopyLinesToREMemoByMemoryStream() { rastolin::showList(m_job, *m_host); }

void TForm1::SpeedButton3Click()
{
    if (batchMode() || m_job.running)
        return;
    guarded([this] {
        // Before the first job there is no result yet: the folder of the last report.
        QString start = fromBytes(m_job.files.result);
        if (start.isEmpty() && !lastReportFolder().isEmpty())
            start = lastReportFolder() + QLatin1Char('/');
        if (const auto chosen = m_dialogs->saveFile(this, start)) {
            const std::string target = toBytes(*chosen);
            auto files = rastolin::JobFiles::of(m_job.files.reports, target, std::nullopt, m_job.settings.load);
            refuseClash(m_job.settings, files);
            m_job.files = std::move(files);
            m_job.chosenResult = target;
        }
        ShowResultFileName();
    });
}

void TForm1::SpeedButton2Click() { AutomatikCB->setChecked(true); }

void TForm1::AutomatikCBClick()
{
    m_job.settings.automatic = AutomatikCB->isChecked();
    Panel2->setVisible(!AutomatikCB->isChecked());
}

void TForm1::AscAnsLblClick()
{
    // The new target follows the memo's font, not the old target: the window
    // opens with an OEM font and ANSI, a pair no click produces.
    m_memoOem = !m_memoOem;
    m_job.settings.charset = m_memoOem ? rastolin::TargetCharset::Ascii : rastolin::TargetCharset::Ansi;
    REMemo->setOemCharset(m_memoOem);
    m_host->jobChanged(m_job);
}

void TForm1::Image2MouseDown(const MousePress& press)
{
    // Shift, Ctrl and the middle button, nothing else: unlocks the mode switch.
    if (press.keys == (Qt::ShiftModifier | Qt::ControlModifier) && press.held == Qt::MiddleButton
        && !press.secondOfDouble)
        AutomatikCB->setEnabled(!AutomatikCB->isEnabled());
}

void TForm1::REMemoMouseDown(const MousePress& press)
{
    if (press.button == Qt::LeftButton) {
        if (m_job.running)
            return;
        guarded([this] {
            m_host->setBusyCursor(true);
            rastolin::saveFromMemo(m_job, *m_host);
            m_host->setBusyCursor(false);
        });
    } else if (press.button == Qt::RightButton) {
        m_host->setBusyCursor(true);
        REMemo->setPointSize(REMemo->pointSize() >= 9 ? 2 : REMemo->pointSize() + 1);
        m_host->setBusyCursor(false);
    }
}

void TForm1::stepBoxClick(Step step)
{
    guarded([this, step] { rastolin::setStep(m_job, *m_host, step, stepBox(rastolin::boxOf(step))->isChecked()); });
}

void TForm1::CheckBox1Click() { stepBoxClick(Step::FindStartMarker); }
void TForm1::CheckBox3Click() { stepBoxClick(Step::RemoveMargin); }
void TForm1::CheckBox4Click() { stepBoxClick(Step::FindEndMarker); }
void TForm1::CheckBox5Click() { stepBoxClick(Step::RemoveHeaderTrailer); }
void TForm1::CheckBox6Click() { stepBoxClick(Step::RemoveComments); }
void TForm1::CheckBox7Click() { stepBoxClick(Step::AnalyseStructure); }
void TForm1::CheckBox8Click() { stepBoxClick(Step::ApplyStructure); }
void TForm1::CheckBox9Click() { stepBoxClick(Step::Save); }
void TForm1::CheckBox10Click() { stepBoxClick(Step::ConvertCharset); }
void TForm1::CheckBox11Click() { stepBoxClick(Step::NormaliseCase); }
