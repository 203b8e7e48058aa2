#pragma once
// TfrmAboutAso: the association program's about box, with its legal notice and credits.

#include "Comunes/AboutFrm.h"

class TfrmAboutAso : public TfrmAbout
{
    Q_OBJECT
public:
    explicit TfrmAboutAso(QWidget *parent = nullptr);
};
