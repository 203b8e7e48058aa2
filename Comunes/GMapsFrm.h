#pragma once
// TfrmGMaps: the modal window "Localización" that shows a postal address on a web map. The page
// is ours (Leaflet from the system's installed copy, OpenStreetMap tiles, a Nominatim geocoder);
// the program talks to it only through load(), showAddress(text) and map.setZoom(level), with
// every text passed as a JSON-encoded argument.

#include <QDialog>
#include <memory>

class QPushButton;
class QWebEngineProfile;
class QWebEngineView;
class TWebBrowserWrapper;

class TfrmGMaps : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGMaps(QWidget *parent = nullptr);
    ~TfrmGMaps() override;

    QString Address;
    QString Town;
    int Zoom = 13;

    // Services of the page; from the settings "MapTiles", "MapGeocoder" and "MapLibrary" when
    // the window is created.
    QString TileUrl;
    QString GeocoderUrl;
    QString LeafletFolder;

    QWebEngineView *WebBrowser = nullptr;
    QPushButton *btnZoomIn = nullptr;
    QPushButton *btnZoomOut = nullptr;
    QPushButton *btnClose = nullptr;
    TWebBrowserWrapper &Browser() { return *m_wrapper; }

    // Loads the page and hands it the address; run once when the window is first shown.
    void FormShow();
    void btnZoomInClick();
    void btnZoomOutClick();
    void ExecScript(const QString &Statement);

    // The page's HTML as shipped.
    static QString PageHtml();

signals:
    void addressSent();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<TWebBrowserWrapper> m_wrapper;
    QWebEngineProfile *m_profile = nullptr;
    bool m_shown = false;
};

// Shows Address and Town on the map, modally.
void ShowAddressMap(const QString &Address, const QString &Town);
