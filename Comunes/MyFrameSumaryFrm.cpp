/*
 * Shows a blue summary screen with a centred title, a close button and tiles laid out two per row.
 * Tiles are added through AddTile, which sets their position in the grid. Initialize loads each
 * tile and then lays them out, RefreshData refreshes each tile, and Dispose closes each tile
 * before the base frame is disposed. Every resize repeats the layout.
 */
#include "Comunes/MyFrameSumaryFrm.h"

#include "Comunes/MyTableInfoFrm.h"

#include <QLabel>
#include <QPushButton>

TMyFrameSumary::TMyFrameSumary(TMyFrameMgr *mgr) : TMyFrame(mgr)
{
    SetDesignName(QStringLiteral("MyFrameSumary"));
    resize(624, 429);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(78, 110, 162));
    setPalette(pal);

    lblTitle = new QLabel(QStringLiteral("Panel de Resumen"), this);
    lblTitle->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Trebuchet MS"));
    f.setPointSize(14);
    f.setBold(true);
    lblTitle->setFont(f);
    QPalette titlePal = lblTitle->palette();
    titlePal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    lblTitle->setPalette(titlePal);
    lblTitle->adjustSize();

    btnClose = new QPushButton(QStringLiteral("Cerrar"), this);
    btnClose->resize(75, 25);
    // The button only triggers the frame's close action, so it closes the same way as any other
    // close path.
    connect(btnClose, &QPushButton::clicked, actClose, &QAction::trigger);
}

TMyTableInfo *TMyFrameSumary::AddTile(const QString &name, const QString &title)
{
    // Tiles are placed in the order they are added: even indexes go in the left column.
    auto *tile = new TMyTableInfo(name, title, this);
    FTiles << tile;
    return tile;
}

void TMyFrameSumary::Initialize()
{
    TMyFrame::Initialize();
    for (TMyTableInfo *t : FTiles)
        t->Loaded();
    LayoutTiles();
}

void TMyFrameSumary::RefreshData()
{
    TMyFrame::RefreshData();
    for (TMyTableInfo *t : FTiles)
        t->RefreshTile();
}

void TMyFrameSumary::Dispose()
{
    for (TMyTableInfo *t : FTiles)
        t->CloseTile();
    TMyFrame::Dispose();
}

void TMyFrameSumary::resizeEvent(QResizeEvent *event)
{
    TMyFrame::resizeEvent(event);
    LayoutTiles();
}

void TMyFrameSumary::LayoutTiles()
{
    // The title across the top with margins, the close button at the bottom right.
    lblTitle->setGeometry(5, 5, width() - 10, lblTitle->sizeHint().height());
    btnClose->move(width() - btnClose->width() - 10, height() - btnClose->height() - 4);

    // Example at 624x429 with a 24-pixel title: header is 34, w is (614/2)-10 = 297, the button
    // sits at y 400 and h is (366/2)-10 = 173. The first tile is at (10,34), the second at
    // (317,34), the third at (10,217).
    const int header = lblTitle->height() + 10;
    const int w = (width() - 10) / 2 - 10;
    const int h = (btnClose->y() - header) / 2 - 10;
    int row = 0, column = 0;
    for (TMyTableInfo *tile : FTiles) {
        tile->setGeometry((w + 10) * column + 10, (h + 10) * row + header, w, h);
        // The height fits two rows only, so a fifth tile starts a third row that overlaps the
        // close button.
        if (++column == 2) {
            ++row;
            column = 0;
        }
    }
}
