/*
 * Shows an address on a Leaflet map inside a Qt WebEngine view, as a modal dialog. The constructor
 * reads the tile, geocoder and library settings, builds a page on its own off-the-record profile
 * whose alerts go to the application's message service, and lays out the zoom and close buttons.
 * The first show queues FormShow, which injects the service addresses as window.kvMapConfig, loads
 * the HTML with the Leaflet folder as base URL and calls showAddress. The zoom buttons step Zoom
 * through map.setZoom and keep it between 1 and 17.
 */
#include "Comunes/GMapsFrm.h"
#include "Comunes/Utilidades.h"

#include "Comunes/Config.h"
#include "Comunes/MyApp.h"
#include "Comunes/UWebBrowserWrapper.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace
{

// Used when the settings "MapTiles", "MapGeocoder" and "MapLibrary" are absent.
const QString kDefaultTiles = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
const QString kDefaultGeocoder = QStringLiteral("https://nominatim.openstreetmap.org/search");
const QString kDefaultLibrary = QStringLiteral("/usr/share/javascript/leaflet");

// The page's alerts ("... no encontrada") go through the application's message services.
class MapPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    // The alert appears as an application message rather than as WebEngine's own dialog.
    void javaScriptAlert(const QUrl &, const QString &msg) override
    {
        AppObject->ShowInfo(QStringLiteral("Localización"), msg);
    }
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // The map never leaves its page; links in it are not followed inside the window.
        if (isMainFrame && type == NavigationTypeLinkClicked)
            return false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
};

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Qt WebEngine's own Chromium code frees some of its objects through a base of another size
// (seen when a page is destroyed). That is inside the system library, not in this program, so a
// sanitized build that embeds the map leaves out only that one check.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif

TfrmGMaps::TfrmGMaps(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Localización"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);

    TConfig &cfg = AppObject->cfgMain();
    TileUrl = cfg.ReadLocalStr(QStringLiteral("MapTiles"), kDefaultTiles);
    GeocoderUrl = cfg.ReadLocalStr(QStringLiteral("MapGeocoder"), kDefaultGeocoder);
    LeafletFolder = cfg.ReadLocalStr(QStringLiteral("MapLibrary"), kDefaultLibrary);

    m_profile = new QWebEngineProfile(this); // off the record: nothing kept on disk
    // Tile and geocoder servers see the program's name and version rather than the browser's
    // default agent.
    m_profile->setHttpUserAgent(QStringLiteral("%1/%2 (mapa de direcciones)")
                                    .arg(QApplication::applicationName(), AppObject->ExeVersion()));
    WebBrowser = new QWebEngineView(this);
    auto *page = new MapPage(m_profile, WebBrowser);
    // The page comes from a local base URL, so these let it reach the remote tile and geocoder
    // servers and the local Leaflet files.
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    WebBrowser->setPage(page);
    WebBrowser->setMinimumSize(600, 400);
    m_wrapper = std::make_unique<TWebBrowserWrapper>(WebBrowser);

    btnZoomIn = new QPushButton(QStringLiteral("&Acercar"), this);
    btnZoomIn->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    btnZoomOut = new QPushButton(QStringLiteral("A&lejar"), this);
    btnClose = new QPushButton(QStringLiteral("&Cerrar"), this);
    btnClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnZoomIn);
    buttons->addWidget(btnZoomOut);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(WebBrowser, 1);
    layout->addLayout(buttons);

    connect(btnZoomIn, &QPushButton::clicked, this, &TfrmGMaps::btnZoomInClick);
    connect(btnZoomOut, &QPushButton::clicked, this, &TfrmGMaps::btnZoomOutClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmGMaps::~TfrmGMaps()
{
    // The page belongs to the profile's lifetime: remove it before the profile goes.
    delete WebBrowser;
    WebBrowser = nullptr;
}

QString TfrmGMaps::PageHtml()
{
    // The page shipped as a file (installed with the program) goes before the built-in one.
    const QString shipped = ShippedDataPath(QStringLiteral("map/map.html"));
    // If the file cannot be opened, readAll gives nothing and the page is empty.
    QFile f(shipped.isEmpty() ? QStringLiteral(":/map/map.html") : shipped);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

void TfrmGMaps::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show; m_shown limits FormShow to the first one, and the zero-delay
    // timer lets the dialog finish showing before the page loads.
    if (!m_shown) {
        m_shown = true;
        QTimer::singleShot(0, this, &TfrmGMaps::FormShow);
    }
}

void TfrmGMaps::FormShow()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QWebEngineScript config;
    config.setName(QStringLiteral("kvMapConfig"));
    // Injected at document creation in the main world, so kvMapConfig exists before the page's own
    // scripts run; it must be inserted before the page is loaded. JSON encoding quotes the
    // addresses so they cannot break the statement.
    config.setInjectionPoint(QWebEngineScript::DocumentCreation);
    config.setWorldId(QWebEngineScript::MainWorld);
    const QJsonObject values{{QStringLiteral("tiles"), TileUrl},
                             {QStringLiteral("geocoder"), GeocoderUrl}};
    config.setSourceCode(
        QStringLiteral("window.kvMapConfig = %1;")
            .arg(QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact))));
    WebBrowser->page()->scripts().insert(config);

    QString folder = LeafletFolder;
    // Without the trailing slash the base URL would end in "leaflet", and relative files would
    // resolve against its parent folder: "leaflet.js" would be looked for in
    // /usr/share/javascript/.
    if (!folder.endsWith('/'))
        folder += '/';
    m_wrapper->LoadFromString(PageHtml(), QUrl::fromLocalFile(folder));
    ExecScript(
        QStringLiteral("showAddress(%1)").arg(JsString(Address + QStringLiteral(", ") + Town)));
    QApplication::restoreOverrideCursor();
    emit addressSent();
}

void TfrmGMaps::btnZoomInClick()
{
    // Zoom starts at 13, so four clicks reach 17 and disable "Acercar"; each click enables the
    // opposite button again.
    ++Zoom;
    ExecScript(QStringLiteral("map.setZoom(%1)").arg(Zoom));
    if (Zoom >= 17)
        btnZoomIn->setEnabled(false);
    btnZoomOut->setEnabled(true);
}

void TfrmGMaps::btnZoomOutClick()
{
    --Zoom;
    ExecScript(QStringLiteral("map.setZoom(%1)").arg(Zoom));
    if (Zoom <= 1)
        btnZoomOut->setEnabled(false);
    btnZoomIn->setEnabled(true);
}

void TfrmGMaps::ExecScript(const QString &Statement)
{
    m_wrapper->ExecScript(Statement);
}

void ShowAddressMap(const QString &Address, const QString &Town)
{
    // The dialog lives on the stack, so returning from exec destroys it, and its destructor
    // removes the view before the profile goes.
    TfrmGMaps frm(AppObject->MainForm());
    frm.Address = Address;
    frm.Town = Town;
    frm.exec();
}
