#pragma once
// TdlgMyQuestion: the small prompt for a password or a date, with a title, a description and one
// input (the password box or the date picker).

#include "Comunes/Dialog.h"

#include <QDate>

class QLabel;
class QLineEdit;
namespace kv
{
class NullableDateEdit;
}

class TdlgMyQuestion : public TfrmDialog
{
    Q_OBJECT
public:
    enum class Mode { Password, Date };
    TdlgMyQuestion(Mode mode, QWidget *parent = nullptr);

    // Modal prompts; true on "Aceptar". On cancel the value is left as it was.
    static bool AskPassword(const QString &title, const QString &description, QString &password,
                            QWidget *parent = nullptr);
    static bool AskDate(const QString &caption, const QString &title, QDate &date,
                        const QString &description, QWidget *parent = nullptr);

    QLabel *lblTitle = nullptr;
    QLabel *lblDesc = nullptr;
    QLineEdit *EditBox = nullptr;
    kv::NullableDateEdit *DateTimePicker = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};
