#pragma once
// The window's side of a job: the presenter's panel shown on TForm1's
// controls, the memo, the progress bar, and the open dialog's answer.

#include "app/driver/Presenter.h"

#include <optional>
#include <string>
#include <vector>

class TForm1;

class QtHost : public rastolin::Presenter {
public:
    explicit QtHost(TForm1& f) : m_f(f) {}
    ~QtHost() override;

    void pump() override;
    void repaint() override;
    void setBusyCursor(bool busy) override;
    bool busy() const { return m_busy; }

    void showList(const rastolin::WorkList* list) override;
    void replaceFirstShownLine(std::string_view line) override;
    void appendShownLine(std::string_view line) override;

    void progressReset(int maximum) override;
    void progressStep() override;
    void progressPosition(int position) override;

    void fileButtonsEnabled(bool enabled) override;
    void requestTerminate() override;

    // The reports the next job takes instead of asking the open dialog
    // (dropped files, several command-line arguments).
    void giveReports(std::vector<std::string> reports) { m_given = std::move(reports); }
    void dropGivenReports() { m_given.reset(); }
    std::vector<std::string> chooseInputFiles() override;

protected:
    void boxChanged(rastolin::BoxId id, const rastolin::BoxState& b) override;
    void labelChanged(rastolin::LabelId id, const rastolin::LabelState& l) override;
    void showInputName(std::string_view text) override;
    void showResultName(std::string_view text) override;

private:
    TForm1& m_f;
    bool m_busy = false;
    std::optional<std::vector<std::string>> m_given;
};
