#pragma once
// TEditPersonal: the record screen of a staff member, with buttons that write an e-mail to the
// person, visit the person's web site and show the address on the map. Only a well-formed e-mail
// address and only web addresses of the http and https schemes are opened; anything else is
// refused with a message in the error banner.

#include "Comunes/MyFrameEdit.h"

#include <functional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
namespace kv
{
class NullableDateEdit;
}

class TEditPersonal : public TMyFrameEdit
{
    Q_OBJECT
public:
    explicit TEditPersonal(TMyFrameMgr *mgr);

    void Initialize() override;
    void GetDescription(QString &s) override;

    // Handlers.
    void edtEmailChange();
    void edtWebChange();
    void dbmDireccionChange();
    void btnEmailClick();
    void btnWebClick();
    void btnLocClick();

    // The "mailto:" address for a typed e-mail, empty when the text is not one well-formed
    // address.
    static QString MailAddress(const QString &text);
    // The address the web button opens for a typed text ("http://" goes in front of a text
    // without a scheme), empty when it is not an http or https address with a host.
    static QString WebAddress(const QString &text);

    QLineEdit *edtNIF = nullptr, *edtNombre = nullptr, *edtApellidos = nullptr,
              *edtPoblacion = nullptr, *edtCP = nullptr, *edtProvincia = nullptr,
              *edtEmail = nullptr, *edtWeb = nullptr;
    kv::NullableDateEdit *dtpAlta = nullptr;
    QComboBox *cmbCargo = nullptr;
    QPlainTextEdit *dbmDireccion = nullptr;
    QToolButton *btnLoc = nullptr, *btnEmail = nullptr, *btnWeb = nullptr;

    // Opening addresses and the map; tests replace them.
    std::function<void(const QString &)> OpenAddress;
    std::function<void(const QString &address, const QString &town)> ShowMap;

private:
    QGroupBox *buildDomicilio();
    QGroupBox *buildTelefonos();
    QGroupBox *buildInternet();
};
