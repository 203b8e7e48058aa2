#pragma once
// TMyFrameSumary: a screen of summary tiles laid out in two columns under its title, 10 pixels
// apart, between the title and the close button. Every activation after the first refreshes
// the tiles.

#include "Comunes/MyFrame.h"

class QLabel;
class QPushButton;
class TMyTableInfo;

class TMyFrameSumary : public TMyFrame
{
    Q_OBJECT
public:
    explicit TMyFrameSumary(TMyFrameMgr *mgr);

    void Initialize() override;
    void RefreshData() override;
    void LayoutTiles();
    QList<TMyTableInfo *> Tiles() const { return FTiles; }

    QLabel *lblTitle = nullptr;
    QPushButton *btnClose = nullptr;

protected:
    // Adds a tile (in component order); the descendant's constructor gives it its query.
    TMyTableInfo *AddTile(const QString &name, const QString &title);
    void resizeEvent(QResizeEvent *event) override;
    void Dispose() override;

private:
    QList<TMyTableInfo *> FTiles;
};
