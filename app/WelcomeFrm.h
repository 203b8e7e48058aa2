#pragma once
// TfrmWelcome: the association program's welcome screen with its four entries: create an
// association, open one, open the last file ("LastDB") and open the demo association.

#include "Comunes/MyWelcomeFrm.h"

class QPushButton;
class QLabel;

class TfrmWelcome : public TfrmMyWelcome
{
    Q_OBJECT
public:
    explicit TfrmWelcome(QWidget *parent = nullptr);

    QPushButton *btnNew = nullptr, *btnOpen = nullptr, *btnLast = nullptr, *btnDemo = nullptr;
    QLabel *lblLast = nullptr;     // "Abrir " + the last file's base name
    QLabel *lblLastDesc = nullptr; // its description

    void btnNewClick();
    void btnOpenClick();
    void btnLastClick();
    void btnDemoClick();

protected:
    void FormShow() override;

private:
    QPushButton *entry(const QString &title, const QString &desc, QLabel **titleLabel = nullptr,
                       QLabel **descLabel = nullptr);
    QString m_lastDB;
};
