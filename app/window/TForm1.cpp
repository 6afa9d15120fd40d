#include "TForm1.h"

#include "Dialogs.h"
#include "Logo.h"
#include "QtHost.h"

#include "app/driver/Driver.h"
#include "app/driver/Panel.h"
#include "app/driver/StepTable.h"
#include "core/Errors.h"
#include "core/FileNames.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMimeData>
#include <QScreen>
#include <QSettings>
#include <QStyleOptionButton>

#include <filesystem>

using rastolin::BoxId;
using rastolin::LabelId;

namespace {

QString fromBytes(std::string_view s) { return QFile::decodeName(QByteArray(s.data(), static_cast<qsizetype>(s.size()))); }
std::string toBytes(const QString& s) { return QFile::encodeName(s).toStdString(); }

QSettings settings() { return QSettings(QStringLiteral("rastolin"), QStringLiteral("rastolin")); }
const QString kLastReportFolder = QStringLiteral("Dialoge/LetzterBerichtsordner");

// The same file by device and inode, or, for files not there yet, by path.
bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec))
        return true;
    const auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ec), ec);
    const auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, ec), ec);
    return !ca.empty() && ca == cb;
}

// A result file or script that would replace a report loses the report.
void refuseTarget(const std::string& result, const std::vector<std::string>& reports)
{
    const std::string script = rastolin::changeExtension(result, ".sql");
    for (const auto& report : reports)
        for (const auto& target : {result, script})
            if (sameFile(report, target))
                throw rastolin::Error("„" + target + "“ ist einer der Berichte, die umgewandelt werden, und würde "
                                      "überschrieben. Bitte unter „Daten-Ziel“ eine andere Datei wählen.");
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
    m_state.exchangeFilePath = toBytes(exchangeFile);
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

    ProgressBar->setValue(0);
    Panel2->setVisible(false);
    SpeedButton2->setVisible(false);
    fitFormFont();

    const std::pair<BoxId, QCheckBox*> boxes[] = {
        {BoxId::CheckBox1, CheckBox1}, {BoxId::CheckBox4, CheckBox4},   {BoxId::CheckBox2, CheckBox2},
        {BoxId::CheckBox3, CheckBox3}, {BoxId::CheckBox5, CheckBox5},   {BoxId::CheckBox6, CheckBox6},
        {BoxId::CheckBox7, CheckBox7}, {BoxId::CheckBox8, CheckBox8},   {BoxId::CheckBox10, CheckBox10},
        {BoxId::CheckBox11, CheckBox11}, {BoxId::CheckBox9, CheckBox9},
    };
    QWidget* previous = nullptr;
    for (const auto& [id, box] : boxes) {
        m_boxes[static_cast<std::size_t>(id)] = box;
        const auto caption = rastolin::stepRow(id).caption;
        box->setText(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
        if (previous)
            setTabOrder(previous, box);
        previous = box;
    }
    // Tab order as laid out: the memo, the progress bar, then the panels;
    // on Panel1 the target name, the mode box, then the source name.
    setTabOrder(REMemo, ProgressBar);
    setTabOrder(ProgressBar, Panel1);
    setTabOrder(Panel1, Panel2);
    setTabOrder(ErgebnisFN, AutomatikCB);
    setTabOrder(AutomatikCB, InputFN);

    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(Label3, &ClickLabel::clicked, this, &TForm1::SpeedButton1Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
    connect(Label1, &ClickLabel::clicked, this, &TForm1::SpeedButton3Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(AutomatikCB, &QCheckBox::toggled, this, &TForm1::AutomatikCBClick);
    connect(AscAnsLbl, &ClickLabel::clicked, this, &TForm1::AscAnsLblClick);
    connect(Image2, &ClickLabel::mouseDown, this, &TForm1::Image2MouseDown);
    connect(REMemo, &MemoView::mouseDown, this, &TForm1::REMemoMouseDown);
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
    connect(CheckBox3, &QCheckBox::toggled, this, &TForm1::CheckBox3Click);
    connect(CheckBox4, &QCheckBox::toggled, this, &TForm1::CheckBox4Click);
    connect(CheckBox5, &QCheckBox::toggled, this, &TForm1::CheckBox5Click);
    connect(CheckBox6, &QCheckBox::toggled, this, &TForm1::CheckBox6Click);
    connect(CheckBox7, &QCheckBox::toggled, this, &TForm1::CheckBox7Click);
    connect(CheckBox8, &QCheckBox::toggled, this, &TForm1::CheckBox8Click);
    connect(CheckBox9, &QCheckBox::toggled, this, &TForm1::CheckBox9Click);
    connect(CheckBox10, &QCheckBox::toggled, this, &TForm1::CheckBox10Click);
    connect(CheckBox11, &QCheckBox::toggled, this, &TForm1::CheckBox11Click);
    // The indicator has no handler; the state only follows the user's click.
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { m_state.box(BoxId::CheckBox2).checked = on; });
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
                text = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                text = button->text();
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
        if (batchMode())
            m_dialogs->batchStopped(this, QString::fromUtf8(e.what()));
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

void TForm1::FormCreate()
{
    m_state.InputFileName.clear();
    m_state.ResultFileName.clear();
    // One report takes the driver's command-line branch; several are joined
    // as the open dialog joins them (runJobOn).
    if (m_args.size() == 1)
        m_state.commandLineArgs.push_back(toBytes(m_args.front()));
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
    if (m_state.jobRunning) {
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
    guarded([this] { rastolin::DoTheJob(m_state, *m_host); });
}

void TForm1::runJobOn(std::vector<std::string> reports)
{
    if (m_state.jobRunning)
        return;
    m_host->giveReports(std::move(reports));
    const bool done = guarded([this] { rastolin::DoTheJob(m_state, *m_host); });
    m_host->dropGivenReports();
    if (m_args.size() > 1) {
        // Several arguments: a batch job like one argument, which ends the
        // program once an automatic job has written its files.
        m_host->fileButtonsEnabled(false);
        if (done && m_state.automatic && !m_state.workList)
            m_host->requestTerminate();
    }
}

void TForm1::refuseTargetAmong(const std::vector<std::string>& reports) const
{
    std::string unused;
    const std::string result = m_state.resultChosen ? m_state.ResultFileName
                                                    : rastolin::defaultResultName(reports.front(), unused);
    refuseTarget(result, reports);
}

QString TForm1::lastReportFolder() { return settings().value(kLastReportFolder).toString(); }

void TForm1::rememberReportFolder(const std::string& report)
{
    settings().setValue(kLastReportFolder, QFileInfo(fromBytes(report)).absolutePath());
}

void TForm1::dragEnterEvent(QDragEnterEvent* e)
{
    // Taken as the open dialog's choice, so refused where that dialog would not open.
    if (batchMode() || m_state.jobRunning || !e->mimeData()->hasUrls())
        return;
    for (const QUrl& url : e->mimeData()->urls())
        if (!url.isLocalFile())
            return;
    e->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* e)
{
    if (batchMode() || m_state.jobRunning || !e->mimeData()->hasUrls())
        return;
    std::vector<std::string> reports;
    for (const QUrl& url : e->mimeData()->urls()) {
        if (!url.isLocalFile())
            return;
        reports.push_back(toBytes(url.toLocalFile()));
    }
    if (reports.empty())
        return;
    e->acceptProposedAction();
    runJobOn(std::move(reports));
}

void TForm1::ShowResultFileName() { rastolin::ShowResultFileName(m_state, *m_host); }

void TForm1::CopyLinesToREMemoByMemoryStream()
{
    rastolin::CopyLinesToREMemoByMemoryStream(m_state, *m_host);
}

void TForm1::SpeedButton3Click()
{
    if (batchMode() || m_state.jobRunning)
        return;
    guarded([this] {
        // Before the first job there is no result yet: the folder of the last report.
        QString start = fromBytes(m_state.ResultFileName);
        if (start.isEmpty() && !lastReportFolder().isEmpty())
            start = lastReportFolder() + QLatin1Char('/');
        if (const auto chosen = m_dialogs->saveFile(this, start)) {
            const std::string target = toBytes(*chosen);
            refuseTarget(target, m_reports);
            m_state.ResultFileName = target;
            m_state.resultChosen = true;
        }
        ShowResultFileName();
    });
}

void TForm1::SpeedButton2Click() { AutomatikCB->setChecked(true); }

void TForm1::AutomatikCBClick()
{
    m_state.automatic = AutomatikCB->isChecked();
    Panel2->setVisible(!AutomatikCB->isChecked());
}

void TForm1::AscAnsLblClick()
{
    guarded([this] {
        rastolin::AscAnsLblClick(m_state, *m_host);
        REMemo->setOemCharset(m_state.memoOemCharset);
    });
}

void TForm1::Image2MouseDown(Qt::MouseButton, int shift)
{
    // Shift, Ctrl and the middle button, nothing else: unlocks the mode switch.
    if (shift == 37)
        AutomatikCB->setEnabled(!AutomatikCB->isEnabled());
}

void TForm1::REMemoMouseDown(Qt::MouseButton button, int)
{
    if (button == Qt::LeftButton) {
        if (m_state.jobRunning)
            return;
        guarded([this] {
            m_host->setBusyCursor(true);
            rastolin::setBox(m_state, *m_host, BoxId::CheckBox9, true);
            rastolin::setBox(m_state, *m_host, BoxId::CheckBox9, false);
            rastolin::setBoxEnabled(m_state, *m_host, BoxId::CheckBox9, true);
            m_host->setBusyCursor(false);
        });
    } else if (button == Qt::RightButton) {
        m_host->setBusyCursor(true);
        REMemo->setPointSize(REMemo->pointSize() >= 9 ? 2 : REMemo->pointSize() + 1);
        m_host->setBusyCursor(false);
    }
}

void TForm1::stepBoxClick(BoxId id)
{
    guarded([this, id] { rastolin::setBox(m_state, *m_host, id, stepBox(id)->isChecked()); });
}

void TForm1::CheckBox1Click() { stepBoxClick(BoxId::CheckBox1); }
void TForm1::CheckBox3Click() { stepBoxClick(BoxId::CheckBox3); }
void TForm1::CheckBox4Click() { stepBoxClick(BoxId::CheckBox4); }
void TForm1::CheckBox5Click() { stepBoxClick(BoxId::CheckBox5); }
void TForm1::CheckBox6Click() { stepBoxClick(BoxId::CheckBox6); }
void TForm1::CheckBox7Click() { stepBoxClick(BoxId::CheckBox7); }
void TForm1::CheckBox8Click() { stepBoxClick(BoxId::CheckBox8); }
void TForm1::CheckBox9Click() { stepBoxClick(BoxId::CheckBox9); }
void TForm1::CheckBox10Click() { stepBoxClick(BoxId::CheckBox10); }
void TForm1::CheckBox11Click() { stepBoxClick(BoxId::CheckBox11); }
