#pragma once
// The common 16-pixel images of the screens' commands, by number: 0 new, 1 edit, 2 delete,
// 3 print, 4 close, 5 clear filter, 6 show all columns, 7 view, 8 accept, 9 open picture,
// 10 paste, 11 cancel, 12 check, 14 e-mail, 20 web, 24 charts. Drawn for the program
// (resources/icons).

#include <QIcon>

namespace kv
{

enum StdImage {
    ImgNew = 0,
    ImgEdit = 1,
    ImgDelete = 2,
    ImgPrint = 3,
    ImgClose = 4,
    ImgClearFilter = 5,
    ImgStretch = 6,
    ImgView = 7,
    ImgAccept = 8,
    ImgOpen = 9,
    ImgPaste = 10,
    ImgCancel = 11,
    ImgMail = 14,
    ImgWeb = 20,
    ImgCharts = 24,
};

// The icon of a number; a null icon for a number without image.
QIcon standardIcon(int index);
// The program's picture by name (":/icons/<name>.png"), for the main window's own images.
QIcon namedIcon(const QString &name);

} // namespace kv
