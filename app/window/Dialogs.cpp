/*
 * Builds the file dialogs, runs them modally and reports errors in a box or, without a screen, on
 * stderr. Opening and saving each split into a function that only configures a dialog and hands
 * its ownership to the caller, and one that executes it and turns a dismissal into an empty list
 * or nullopt. The German setup at the end needs the application object to exist already.
 */
#include "Dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <cstdio>

namespace {

// Without a screen nobody could ever close a box.
bool noScreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

} // namespace

std::unique_ptr<QFileDialog> QtDialogs::openDialog(QWidget* parent, const QString& startFolder)
{
    // No filter or title: every file is listed; only existing ones can be chosen.
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // A folder that has vanished, or a path to a file, is passed over, and the dialog keeps its
    // own default.
    if (!startFolder.isEmpty() && QFileInfo(startFolder).isDir())
        dialog->setDirectory(startFolder);
    return dialog;
}

std::unique_ptr<QFileDialog> QtDialogs::saveDialog(QWidget* parent, const QString& startFile)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without an ending gets one: "report" comes back as "report.txt".
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->setNameFilter(QStringLiteral("Textdateien (*.txt)"));
    if (!startFile.isEmpty()) {
        const QFileInfo start(startFile);
        // If the folder of "old/a.txt" is gone, "a.txt" is still offered, in the dialog's default
        // folder.
        if (start.absoluteDir().exists())
            dialog->setDirectory(start.absolutePath());
        dialog->selectFile(start.fileName());
    }
    return dialog;
}

QStringList QtDialogs::openFiles(QWidget* parent, const QString& startFolder)
{
    auto dialog = openDialog(parent, startFolder);
    if (dialog->exec() != QDialog::Accepted)
        return {};
    return dialog->selectedFiles();
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const QString& startFile)
{
    auto dialog = saveDialog(parent, startFile);
    // The second test keeps front() from being called on an empty list.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().front();
}

void QtDialogs::showError(QWidget* parent, const QString& message)
{
    if (noScreen()) {
        std::fprintf(stderr, "rastolin: %s\n", message.toUtf8().constData());
        // exit() returns here and only makes the event loop end with code 1, so callers still run
        // on after an error.
        QCoreApplication::exit(1);
        return;
    }
    QMessageBox::critical(parent, QStringLiteral("Rastolin"), message);
}

void installGermanQtTranslation()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The application as parent keeps the translator alive, since installing it does not transfer
    // ownership.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
