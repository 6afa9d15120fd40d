#pragma once
// The main window. Control and handler names are the form's own (TForm1.ui),
// so the code and the form read alike; the job itself lives in the Qt-free
// driver.

#include "ui_TForm1.h"

#include "MousePress.h"
#include "app/driver/Job.h"
#include "app/driver/Presenter.h"

#include <QCheckBox>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Dialogs;
class QtHost;

class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT
public:
    // args: the command-line arguments after the program name. exchangeFile:
    // the exchange file's path, empty for none.
    TForm1(QStringList args, std::unique_ptr<Dialogs> dialogs, QString exchangeFile, QWidget* parent = nullptr);
    ~TForm1() override;

    rastolin::Job& job() { return m_job; }
    const rastolin::Presenter& presenter() const;
    QCheckBox* stepBox(rastolin::BoxId id) const { return m_boxes[static_cast<std::size_t>(id)]; }

    QTimer* Timer1 = nullptr;

    // The folder the open dialog starts in: where the last report came from.
    static QString lastReportFolder();
    // A caption as drawn: a single "&" marks the mnemonic and is not shown.
    static QString shownCaption(QString caption);
    // The program's status once the window is closed: 1 after a batch job
    // failed, since the window then stays open for the user.
    int exitStatus() const { return m_batchFailed ? 1 : 0; }

public slots:
    void FormCreate();
    void FormShow();
    void Timer1Timer();
    void SpeedButton1Click();
    void SpeedButton3Click();
    void SpeedButton2Click();
    void AutomatikCBClick();
    void AscAnsLblClick();
    void Image2MouseDown(const MousePress& press);
    void REMemoMouseDown(const MousePress& press);
    void CheckBox1Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void CheckBox5Click();
    void CheckBox6Click();
    void CheckBox7Click();
    void CheckBox8Click();
    void CheckBox9Click();
    void CheckBox10Click();
    void CheckBox11Click();

public:
    void DoTheJob();
    void ShowResultFileName();
    void CopyLinesToREMemoByMemoryStream();

protected:
    void showEvent(QShowEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class QtHost;
    void setUpControls();
    void fitFormFont();
    void stepBoxClick(rastolin::Step step);
    // Runs a handler; an error ends it and shows the error box, an abort ends
    // it silently. No exception reaches the event loop. False when it failed.
    bool guarded(const std::function<void()>& handler);
    // The job, guarded; the progress bar learns where it starts and ends.
    bool runGuardedJob();
    QLabel* labelOf(rastolin::LabelId id) const;
    // The job on these reports, joined in order, as if chosen in the open dialog.
    void runJobOn(std::vector<std::string> reports);
    bool batchMode() const { return !m_args.isEmpty(); }
    // A failed batch job hands the window to the user: the command line is
    // forgotten, so the file buttons open the dialogs again.
    void leaveBatchMode();
    // The dropped reports, when the drop can be taken as the open dialog's
    // choice and copied; nothing otherwise.
    std::optional<std::vector<std::string>> droppedReports(const QDropEvent* e) const;
    // Accepts the drag or drop as a copy when it can be taken, else refuses it.
    bool takeAsCopy(QDropEvent* e) const;
    // Throws when the job's result file or its script would replace one of
    // these reports.
    void refuseTargetAmong(const std::vector<std::string>& reports) const;
    static void rememberReportFolder(const std::string& report);

    rastolin::Job m_job;
    std::unique_ptr<QtHost> m_host;
    std::unique_ptr<Dialogs> m_dialogs;
    QStringList m_args;
    std::array<QCheckBox*, rastolin::kBoxCount + 1> m_boxes{};
    bool m_shown = false;
    bool m_batchFailed = false;
    // The memo draws the bytes as the OEM code page; the window opens so.
    bool m_memoOem = true;
};
