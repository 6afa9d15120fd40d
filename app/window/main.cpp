#include "TForm1.h"
#include "Dialogs.h"
#include "core/Signals.h"

#include <QApplication>

int main(int argc, char** argv)
{
    rastolin::installSignalCleanup();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rastolin"));
    QStringList args = QApplication::arguments();
    args.removeFirst();
    TForm1 form(args, nullptr, QApplication::applicationFilePath());
    form.show();
    return app.exec();
}
