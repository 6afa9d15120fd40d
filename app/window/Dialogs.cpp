#include "Dialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

QStringList QtDialogs::openFiles(QWidget* parent)
{
    // No filter, title or folder: every file is listed; only existing ones can be chosen.
    return QFileDialog::getOpenFileNames(parent);
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setNameFilter(QStringLiteral("Textdateien (*.txt)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

void QtDialogs::showError(QWidget* parent, const QString& message)
{
    // Without a screen nobody could ever close the box: say it on standard
    // error and end the program with a failure status instead.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "rastolin: %s\n", message.toUtf8().constData());
        QCoreApplication::exit(1);
        return;
    }
    QMessageBox::critical(parent, QStringLiteral("Rastolin"), message);
}
