#pragma once
// TfrmAbout: the framework's about box "Acerca de": product, version, web and support links and
// a legal notice. Descendants set ExtraNotice (appended to the notice after an empty line),
// WebAddress and SupportEmail.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);

    QLabel *lblProduct = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblWeb = nullptr;
    QLabel *lblEmail = nullptr;
    QPlainTextEdit *memNotice = nullptr;
    QPushButton *Button1 = nullptr; // "Aceptar"
    QString ExtraNotice;

    // The version line for a program version ("Versión 1.1.3.0"; "Versión " when unknown).
    static QString VersionText(const QString &version);

protected:
    void showEvent(QShowEvent *e) override;
    void SetWebAddress(const QString &url);
    void SetSupportEmail(const QString &email);

private:
    bool m_shown = false;
};
