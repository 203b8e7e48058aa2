/*
 * Builds the association program's about box on top of TfrmAbout. It gives the box a fixed size
 * and a diagonal gradient background. It takes the web address and the support email from the main
 * configuration's local settings, using built-in defaults when they are not set. It also fills the
 * notice memo with a fixed Spanish legal notice and credits text.
 */
#include "app/AboutAsoFrm.h"

#include "Comunes/Config.h"
#include "Comunes/MyApp.h"

#include <QPlainTextEdit>

TfrmAboutAso::TfrmAboutAso(QWidget *parent) : TfrmAbout(parent)
{
    setObjectName(QStringLiteral("frmAboutAso"));
    resize(700, 500);
    setStyleSheet(QStringLiteral("TfrmAboutAso { background: qlineargradient(x1:0, y1:0, x2:1, "
                                 "y2:1, stop:0 #ffffff, stop:1 #d8efe0); }"));
    // The maker's addresses are settings, with these defaults.
    const TConfig &cfg = AppObject->cfgMain();
    SetWebAddress(
        cfg.ReadLocalStr(QStringLiteral("WebAddress"), QStringLiteral("https://www.vrq.example")));
    SetSupportEmail(
        cfg.ReadLocalStr(QStringLiteral("SupportEmail"), QStringLiteral("soporte@vrq.example")));
    // Set as plain text, so the blank lines between the headings and the paragraphs stay as typed.
    memNotice->setPlainText(QStringLiteral(
        "Advertencia legal\n\n"
        "Este programa está protegido por las leyes de propiedad intelectual. Se entrega tal "
        "cual, sin garantía de ningún tipo, ni expresa ni implícita. En ningún caso el autor "
        "será responsable de los daños que pudieran derivarse de su uso. Guarde copias de "
        "seguridad de los archivos de sus asociaciones.\n\n"
        "Créditos\n\n"
        "Programa de gestión de asociaciones para Linux, Windows y macOS construido con Qt, "
        "SQLCipher, libcurl y Hunspell."));
}
