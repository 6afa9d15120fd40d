#pragma once
// The dialogs and the error box, behind one seam so tests can answer them.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The open dialog, starting in startFolder: several existing files, in
    // the order listed; empty when cancelled.
    virtual QStringList openFiles(QWidget* parent, const QString& startFolder) = 0;
    // The save dialog for the target file, starting at startFile (folder and
    // name); nothing when cancelled.
    virtual std::optional<QString> saveFile(QWidget* parent, const QString& startFile) = 0;
    virtual void showError(QWidget* parent, const QString& message) = 0;
};

class QtDialogs : public Dialogs {
public:
    QStringList openFiles(QWidget* parent, const QString& startFolder) override;
    std::optional<QString> saveFile(QWidget* parent, const QString& startFile) override;
    void showError(QWidget* parent, const QString& message) override;

    static std::unique_ptr<QFileDialog> openDialog(QWidget* parent, const QString& startFolder);
    static std::unique_ptr<QFileDialog> saveDialog(QWidget* parent, const QString& startFile);
};

// Qt's own German texts for the standard dialogs and buttons.
void installGermanQtTranslation();
