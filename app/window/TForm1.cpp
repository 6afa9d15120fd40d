#include "TForm1.h"

#include "Dialogs.h"
#include "Logo.h"
#include "MemoView.h"

#include "app/driver/Driver.h"
#include "app/driver/Panel.h"
#include "core/Errors.h"
#include "steps/Charset.h"
#include "steps/Structure.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>

using rastolin::BoxId;
using rastolin::LabelId;

namespace {

QString fromBytes(std::string_view s) { return QFile::decodeName(QByteArray(s.data(), static_cast<qsizetype>(s.size()))); }
std::string toBytes(const QString& s) { return QFile::encodeName(s).toStdString(); }

} // namespace

// The window's side of the conversion: shows what the steps report.
class QtHost : public rastolin::Host {
public:
    explicit QtHost(TForm1& f) : m_f(f) {}
    ~QtHost() override { setBusyCursor(false); }

    void pump() override { QCoreApplication::processEvents(); }
    void repaint() override { m_f.repaint(); }
    void setBusyCursor(bool busy) override
    {
        if (busy == m_busy)
            return;
        m_busy = busy;
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    }
    bool busy() const { return m_busy; }

    void showList(const rastolin::WorkList* list) override
    {
        if (list)
            m_f.REMemo->setLines(*list);
        else
            m_f.REMemo->clear();
    }
    void replaceMemoFirstLine(std::string_view line) override { m_f.REMemo->replaceFirstLine(line); }
    void appendMemoLine(std::string_view line) override { m_f.REMemo->appendLine(line); }

    void boxChanged(BoxId id, const rastolin::BoxState& b) override
    {
        QCheckBox* box = m_f.stepBox(id);
        const QSignalBlocker block(box);
        box->setChecked(b.checked);
        box->setEnabled(b.enabled);
    }
    void labelChanged(LabelId id, const rastolin::LabelState& l) override
    {
        QLabel* label = m_f.labelOf(id);
        label->setText(QString::fromUtf8(l.caption.data(), static_cast<qsizetype>(l.caption.size())));
        label->setEnabled(l.enabled);
    }

    void progressReset(int maximum) override
    {
        m_f.ProgressBar->setMaximum(maximum);
        m_f.ProgressBar->setValue(0);
    }
    void progressStep() override { m_f.ProgressBar->setValue(m_f.ProgressBar->value() + 1); }
    void progressPosition(int position) override { m_f.ProgressBar->setValue(position); }

    void showInputName(std::string_view text) override { m_f.InputFN->setText(fromBytes(text)); }
    void showResultName(std::string_view text) override { m_f.ErgebnisFN->setText(fromBytes(text)); }
    void fileButtonsEnabled(bool enabled) override
    {
        m_f.SpeedButton1->setEnabled(enabled);
        m_f.SpeedButton3->setEnabled(enabled);
    }
    void requestTerminate() override { QCoreApplication::exit(0); }

    std::vector<std::string> chooseInputFiles() override
    {
        std::vector<std::string> files;
        for (const auto& f : m_f.m_dialogs->openFiles(&m_f))
            files.push_back(toBytes(f));
        return files;
    }

private:
    TForm1& m_f;
    bool m_busy = false;
};

void ClickLabel::mousePressEvent(QMouseEvent* e)
{
    emit mouseDown(e->button(), shiftSetOf(e->modifiers(), e->buttons(), false));
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* e)
{
    emit mouseDown(e->button(), shiftSetOf(e->modifiers(), e->buttons(), true));
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

TForm1::TForm1(QStringList args, std::unique_ptr<Dialogs> dialogs, QString programPath, QWidget* parent)
    : QWidget(parent), m_host(std::make_unique<QtHost>(*this)), m_dialogs(std::move(dialogs)), m_args(std::move(args))
{
    if (!m_dialogs)
        m_dialogs = std::make_unique<QtDialogs>();
    m_state.exchangeFilePath = rastolin::exchangeFileFor(toBytes(programPath));
    buildControls();
    // The timer runs from creation, arguments or not; its single tick starts a batch job.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1->start();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::buildControls()
{
    setWindowTitle(QStringLiteral("Rastolin"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(518, 276);
    // The layout is measured for a narrow 8-point sans face; a condensed face
    // keeps the captions inside their boxes where that one is missing.
    QFont formFont;
    formFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans Condensed"),
                          QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans")});
    formFont.setStyleHint(QFont::SansSerif);
    formFont.setPixelSize(11);
    setFont(formFont);

    auto panel = [](QWidget* parent, int x, int y, int w, int h) {
        auto* p = new QFrame(parent);
        p->setFrameStyle(QFrame::Panel | QFrame::Raised);
        p->setLineWidth(1);
        p->setGeometry(x, y, w, h);
        p->setAutoFillBackground(true);
        return p;
    };
    auto label = [](QWidget* parent, const QString& text, int x, int y, int w, int h, Qt::Alignment a = Qt::AlignLeft) {
        auto* l = new ClickLabel(text, parent);
        l->setGeometry(x, y, w, h);
        l->setAlignment(a | Qt::AlignVCenter);
        return l;
    };
    auto speedButton = [](QWidget* parent, int x, int y, int w, int h, const QString& text) {
        auto* b = new QToolButton(parent);
        b->setText(text);
        b->setAutoRaise(true);
        b->setGeometry(x, y, w, h);
        return b;
    };
    auto edit = [](QWidget* parent, int x, int y, QColor colour) {
        auto* e = new QLineEdit(QString(32, QLatin1Char('.')), parent);
        e->setGeometry(x, y, 102, 18);
        e->setFrame(false);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        p.setColor(QPalette::Text, colour);
        e->setPalette(p);
        e->setCursorPosition(0);
        return e;
    };
    auto colour = [](QWidget* w, QColor c) {
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, c);
        w->setPalette(p);
    };

    Panel1 = panel(this, 3, 8, 251, 265);
    Label3 = label(Panel1, QStringLiteral("Daten-Quelle  ........."), 9, 9, 95, 13);
    Label3->setToolTip(QStringLiteral("Click !"));
    SpeedButton1 = speedButton(Panel1, 111, 7, 25, 16, QStringLiteral("..."));
    InputFN = edit(Panel1, 145, 9, QColor(0, 0, 128));
    Label1 = label(Panel1, QStringLiteral("Daten-Ziel  ............."), 9, 34, 95, 13);
    Label1->setToolTip(QStringLiteral("Click !"));
    SpeedButton3 = speedButton(Panel1, 111, 33, 25, 16, QStringLiteral("..."));
    ErgebnisFN = edit(Panel1, 145, 34, QColor(255, 0, 0));
    AutomatikCB = new QCheckBox(QStringLiteral("Automatik-Modus .."), Panel1);
    AutomatikCB->setLayoutDirection(Qt::RightToLeft); // caption left of the box
    AutomatikCB->setGeometry(9, 59, 122, 17);
    AutomatikCB->setChecked(true);
    AutomatikCB->setEnabled(false);
    InfoLbl = label(Panel1, QString(32, QLatin1Char('.')), 145, 59, 102, 13);
    colour(InfoLbl, QColor(128, 64, 64));

    Image2 = label(Panel1, QString(), 8, 106, 236, 125);
    Image2->setPixmap(drawLogo(236, 125));
    Image2->setScaledContents(true);
    Label5 = label(Panel1, QStringLiteral("Berichte als Tabelle und SQL"), 72, 192, 160, 13, Qt::AlignRight);
    Label6 = label(Panel1, QStringLiteral("Werkzeug des Rastolin-Projekts"), 69, 206, 160, 13, Qt::AlignRight);
    VersionLbl = label(Panel1, QStringLiteral("...<version>..."), 165, 233, 64, 13, Qt::AlignRight);
    for (QLabel* l : {Label5, Label6, VersionLbl})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);

    REMemo = new MemoView(this);
    REMemo->setGeometry(254, 8, 241, 265);
    QFont memoFont(QStringLiteral("Lucida Console"));
    memoFont.setStyleHint(QFont::TypeWriter);
    memoFont.setPointSize(2);
    REMemo->setFont(memoFont);
    REMemo->setToolTip(QStringLiteral("Rechte Maustaste ändert Schriftgröße"));

    ProgressBar = new QProgressBar(this);
    ProgressBar->setOrientation(Qt::Vertical);
    ProgressBar->setGeometry(504, 8, 9, 265);
    ProgressBar->setTextVisible(false);
    ProgressBar->setValue(0);

    Panel2 = panel(this, 3, 86, 251, 187);
    Panel2->setVisible(false);
    struct BoxRow {
        BoxId id;
        QCheckBox** field;
        int top, width;
        const char* caption;
    };
    const BoxRow rows[] = {
        {BoxId::CheckBox1, &CheckBox1, 6, 97, "Finde ANFANG"},
        {BoxId::CheckBox4, &CheckBox4, 22, 97, "Finde ENDE"},
        {BoxId::CheckBox2, &CheckBox2, 38, 121, "Führende Leerstellen"},
        {BoxId::CheckBox3, &CheckBox3, 54, 177, "Führende Leerstellen entfernen"},
        {BoxId::CheckBox5, &CheckBox5, 70, 177, "Vorspann/Nachspann entfernen"},
        {BoxId::CheckBox6, &CheckBox6, 86, 177, "Kommentarzeilen entfernen"},
        {BoxId::CheckBox7, &CheckBox7, 102, 177, "Strukturanalyse"},
        {BoxId::CheckBox8, &CheckBox8, 118, 177, "Strukturanalyse anwenden"},
        {BoxId::CheckBox10, &CheckBox10, 134, 121, "Ergebnis im Format  ..."},
        {BoxId::CheckBox11, &CheckBox11, 150, 193, "Groß-/Kleinschreibung sicherstellen"},
        {BoxId::CheckBox9, &CheckBox9, 166, 121, "Ergebnis speichern"},
    };
    QWidget* previous = nullptr;
    for (const auto& r : rows) {
        auto* box = new QCheckBox(QString::fromUtf8(r.caption), Panel2);
        box->setGeometry(11, r.top, r.width, 17);
        *r.field = box;
        m_boxes[static_cast<std::size_t>(r.id)] = box;
        if (previous)
            setTabOrder(previous, box);
        previous = box;
    }
    ANFANGPos = label(Panel2, QStringLiteral("..."), 162, 6, 80, 13, Qt::AlignRight);
    ENDEPos = label(Panel2, QStringLiteral("..."), 162, 22, 80, 13, Qt::AlignRight);
    LeadingBlanks = label(Panel2, QStringLiteral("..."), 162, 38, 80, 13, Qt::AlignRight);
    AscAnsLbl = label(Panel2, QStringLiteral("ANSI"), 162, 134, 80, 13, Qt::AlignRight);
    colour(AscAnsLbl, QColor(255, 0, 0));
    AscAnsLbl->setToolTip(QStringLiteral("Doppelklick ändert !"));
    RELinesAmount = label(Panel2, QStringLiteral("..."), 162, 168, 80, 13, Qt::AlignRight);
    SpeedButton2 = speedButton(Panel2, 133, 16, 50, 15, QStringLiteral("zurück ..."));
    SpeedButton2->setVisible(false);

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

void TForm1::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const rastolin::Abort&) {
    } catch (const std::bad_alloc&) {
        m_host->setBusyCursor(false);
        m_dialogs->showError(this, QStringLiteral("Zu wenig Speicher für diesen Bericht."));
    } catch (const std::exception& e) {
        // An hourglass left over an error box would say the job still runs.
        m_host->setBusyCursor(false);
        m_dialogs->showError(this, QString::fromUtf8(e.what()));
    }
}

void TForm1::FormCreate()
{
    m_state.InputFileName.clear();
    m_state.ResultFileName.clear();
    for (const auto& a : m_args)
        m_state.commandLineArgs.push_back(toBytes(a));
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
    if (m_state.commandLineArgs.empty())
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
    guarded([this] { rastolin::DoTheJob(m_state, *m_host); });
}

void TForm1::ShowResultFileName() { rastolin::ShowResultFileName(m_state, *m_host); }

void TForm1::CopyLinesToREMemoByMemoryStream()
{
    rastolin::CopyLinesToREMemoByMemoryStream(m_state, *m_host);
}

void TForm1::SpeedButton3Click()
{
    if (!m_state.commandLineArgs.empty() || m_state.jobRunning)
        return;
    guarded([this] {
        if (const auto chosen = m_dialogs->saveFile(this)) {
            m_state.ResultFileName = toBytes(*chosen);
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
