#include "Dialogs.h"
#include "TForm1.h"

#include "core/ConfigPaths.h"
#include "core/Signals.h"

#include <QApplication>
#include <QFile>

int main(int argc, char** argv)
{
    rastolin::installSignalCleanup();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rastolin"));
    QGuiApplication::setDesktopFileName(QStringLiteral("rastolin"));
    installGermanQtTranslation();
    QStringList args = QApplication::arguments();
    args.removeFirst();
    const std::string exchangeFile =
        rastolin::exchangeFileLookup(QFile::encodeName(QApplication::applicationFilePath()).toStdString());
    TForm1 form(args, nullptr, QFile::decodeName(exchangeFile.c_str()));
    form.show();
    return app.exec();
}
