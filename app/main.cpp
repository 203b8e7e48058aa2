// Kovaria: the program's main block.
#include "Comunes/MyApp.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    AppObject = new TMyApp;
    AppObject->SetCompany(QStringLiteral("VRQ"));
    AppObject->SetProduct(QStringLiteral("Kovaria"));
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("VRQ Kovaria 2010"));
    AppObject->SetMainForm(&w);
    w.resize(1024, 700);
    w.show();
    return app.exec();
}
