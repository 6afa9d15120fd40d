#pragma once
// The main window. Control and handler names follow the layout tables, so the
// code reads against them; the job itself lives in the Qt-free driver.

#include "app/driver/JobState.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class Dialogs;
class MemoView;
class QtHost;

// A label that reports clicks, as the source and target labels need.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();
    void mouseDown(Qt::MouseButton button, int shift);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // args: the command-line arguments after the program name. programPath
    // names the exchange file (same folder and name, extension ".xch").
    TForm1(QStringList args, std::unique_ptr<Dialogs> dialogs, QString programPath, QWidget* parent = nullptr);
    ~TForm1() override;

    rastolin::JobState& state() { return m_state; }
    QCheckBox* stepBox(rastolin::BoxId id) const { return m_boxes[static_cast<std::size_t>(id)]; }

    // The controls, named as in the layout tables.
    QFrame* Panel1 = nullptr;
    ClickLabel* Label3 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLineEdit* InputFN = nullptr;
    ClickLabel* Label1 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QLineEdit* ErgebnisFN = nullptr;
    QCheckBox* AutomatikCB = nullptr;
    QLabel* InfoLbl = nullptr;
    ClickLabel* Image2 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* VersionLbl = nullptr;
    MemoView* REMemo = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QFrame* Panel2 = nullptr;
    QTimer* Timer1 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr, *CheckBox4 = nullptr,
              *CheckBox5 = nullptr, *CheckBox6 = nullptr, *CheckBox7 = nullptr, *CheckBox8 = nullptr,
              *CheckBox9 = nullptr, *CheckBox10 = nullptr, *CheckBox11 = nullptr;
    QLabel* ANFANGPos = nullptr;
    QLabel* ENDEPos = nullptr;
    QLabel* LeadingBlanks = nullptr;
    ClickLabel* AscAnsLbl = nullptr;
    QLabel* RELinesAmount = nullptr;
    QToolButton* SpeedButton2 = nullptr;

public slots:
    void FormCreate();
    void FormShow();
    void Timer1Timer();
    void SpeedButton1Click();
    void SpeedButton3Click();
    void SpeedButton2Click();
    void AutomatikCBClick();
    void AscAnsLblClick();
    void Image2MouseDown(Qt::MouseButton button, int shift);
    void REMemoMouseDown(Qt::MouseButton button, int shift);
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

private:
    friend class QtHost;
    void buildControls();
    void stepBoxClick(rastolin::BoxId id);
    // Runs a handler; an error ends it and shows the error box, an abort ends
    // it silently. No exception reaches the event loop.
    void guarded(const std::function<void()>& handler);
    QLabel* labelOf(rastolin::LabelId id) const;

    rastolin::JobState m_state;
    std::unique_ptr<QtHost> m_host;
    std::unique_ptr<Dialogs> m_dialogs;
    QStringList m_args;
    std::array<QCheckBox*, rastolin::kBoxCount + 1> m_boxes{};
    bool m_shown = false;
};
