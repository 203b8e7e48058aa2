#include "Comunes/WaitDlg.h"

void TWaitDlg::Start(const QString &, const QString &) {}
void TWaitDlg::SetDesc(const QString &) {}
void TWaitDlg::SetMax(int) {}
void TWaitDlg::Step() {}
void TWaitDlg::Stop() {}
