#pragma once
// The window's side of the conversion: shows on TForm1's controls what the
// driver and the steps report, and answers the open dialog.

#include "app/driver/Host.h"

#include <optional>
#include <string>
#include <vector>

class TForm1;

class QtHost : public rastolin::Host {
public:
    explicit QtHost(TForm1& f) : m_f(f) {}
    ~QtHost() override;

    void pump() override;
    void repaint() override;
    void setBusyCursor(bool busy) override;
    bool busy() const { return m_busy; }

    void showList(const rastolin::WorkList* list) override;
    void replaceMemoFirstLine(std::string_view line) override;
    void appendMemoLine(std::string_view line) override;

    void boxChanged(rastolin::BoxId id, const rastolin::BoxState& b) override;
    void labelChanged(rastolin::LabelId id, const rastolin::LabelState& l) override;

    void progressReset(int maximum) override;
    void progressStep() override;
    void progressPosition(int position) override;

    void showInputName(std::string_view text) override;
    void showResultName(std::string_view text) override;
    void fileButtonsEnabled(bool enabled) override;
    void requestTerminate() override;

    // The reports the next job takes instead of asking the open dialog
    // (dropped files, several command-line arguments).
    void giveReports(std::vector<std::string> reports) { m_given = std::move(reports); }
    void dropGivenReports() { m_given.reset(); }
    std::vector<std::string> chooseInputFiles() override;

private:
    TForm1& m_f;
    bool m_busy = false;
    std::optional<std::vector<std::string>> m_given;
};
