#pragma once
// TdlgPassword, "Cambiar contraseña": the current password and the new one twice; "Aceptar"
// (enabled while both new ones are equal) changes the password of the open file. A wrong current
// password keeps the dialog open on it, so nothing else has to be typed again; any other outcome
// closes it (the data module tells a failure itself). The caller owns the dialog.

#include "Comunes/Dialog.h"

class QLabel;
class QLineEdit;
class TMyDatamodule;

class TdlgPassword : public TfrmDialog
{
    Q_OBJECT
public:
    // dm: the module whose file gets the new password (the application's one when null).
    explicit TdlgPassword(TMyDatamodule *dm = nullptr, QWidget *parent = nullptr);

    QLineEdit *edtActual = nullptr;
    QLineEdit *edtNueva = nullptr;
    QLineEdit *edtRepetir = nullptr;
    QLabel *Label1 = nullptr;

    // The result of the change made by "Aceptar" (false until then).
    bool Changed() const { return m_changed; }

public slots:
    void accept() override;

private:
    void edtNuevaChange();

    TMyDatamodule *m_dm;
    bool m_changed = false;
};
