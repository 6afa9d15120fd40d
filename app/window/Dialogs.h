#pragma once
// The dialogs and the error box, behind one seam so tests can answer them.

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The open dialog: several existing files, in the order listed; empty when cancelled.
    virtual QStringList openFiles(QWidget* parent) = 0;
    // The save dialog for the target file; nothing when cancelled.
    virtual std::optional<QString> saveFile(QWidget* parent) = 0;
    virtual void showError(QWidget* parent, const QString& message) = 0;
};

class QtDialogs : public Dialogs {
public:
    QStringList openFiles(QWidget* parent) override;
    std::optional<QString> saveFile(QWidget* parent) override;
    void showError(QWidget* parent, const QString& message) override;
};
