// The map window under the offscreen platform, with the map page's tiles and geocoder served by
// a small static HTTP server on 127.0.0.1.
#include "Comunes/GMapsFrm.h"
#include "Comunes/UWebBrowserWrapper.h"
#include "RecordingPrompts.h"
#include "TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace
{

// Qt WebEngine as root and without a GPU: set before the application object exists.
const bool kWebEngineEnv = [] {
    // Qt WebEngine reads these variables and needs AA_ShareOpenGLContexts before the application
    // object is built, so they are set while this namespace-scope constant is initialised.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// Calls ready, processing events for up to 50 ms between calls, until it returns true or ms
// milliseconds pass. The last call after the loop catches a condition met during the final slice.
// A predicate that is always false makes it a plain wait that keeps processing events.
bool waitUntil(const std::function<bool()> &ready, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (ready())
            return true;
        // Page scripts, network replies and signals only advance while events are processed;
        // without this the predicate could never change.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return ready();
}

class MapTest : public ::testing::Test
{
protected:
    // One stub server is shared by every test in the suite. It serves the mapstub directory
    // through the stub script, and its port feeds base().
    static void SetUpTestSuite()
    {
        server = new TestServer;
        ASSERT_TRUE(
            server->start({servicesTestDir() + "/stub_http.py", servicesTestDir() + "/mapstub"}));
    }
    static void TearDownTestSuite() { delete server; }

    // Ends with a slash, so tests append paths such as "search" or "tile.png?..." directly.
    QString base() const { return QString("http://127.0.0.1:%1/").arg(server->port); }

    // Opens the window on an address and waits until the page has been handed it.
    void open(TfrmGMaps &frm, const QString &address, const QString &town)
    {
        frm.Address = address;
        frm.Town = town;
        // The spy exists before show(), so an addressSent emitted while showing is still caught.
        // After 30 s without it the assertion fails; from a void helper it only returns from
        // open(), not from the test.
        QSignalSpy sent(&frm, &TfrmGMaps::addressSent);
        frm.show();
        ASSERT_TRUE(sent.wait(30000));
    }
    QString eval(TfrmGMaps &frm, const QString &js)
    {
        // The result is turned into text, which is why the tests wrap booleans and numbers in
        // String() before comparing.
        return frm.Browser().Evaluate(js).toString();
    }

    static TestServer *server;
    RecordingPrompts prompts;
};
TestServer *MapTest::server = nullptr;

TEST(MapPage, TextsBecomeSafeScriptArguments)
{
    // JsString yields a double-quoted JavaScript literal: quotes and backslashes escaped, a
    // newline as \n, "</" as "<\/" so the text cannot close a script element, and U+2028 as an
    // escape.
    EXPECT_EQ(JsString("Calle \"Mayor\", 1"), "\"Calle \\\"Mayor\\\", 1\"");
    EXPECT_EQ(JsString("a\\b\nc"), "\"a\\\\b\\nc\"");
    EXPECT_EQ(JsString("</script>"), "\"<\\/script>\"");
    EXPECT_EQ(JsString(QString(QChar(0x2028))), "\"\\u2028\"");
}

TEST_F(MapTest, AddressArrivesIntactAndIsShownAsText)
{
    TfrmGMaps frm;
    frm.TileUrl = base() + "tile.png?{z}/{x}/{y}";
    frm.GeocoderUrl = base() + "search";
    // Quotes, a backslash, a non-ASCII letter, a newline, a closing script tag, markup and a
    // script-like tail: the page must receive this unchanged and must neither run it nor parse it
    // as HTML.
    const QString address = "Calle \"Mayor\" 1 \\ 2º\n</script><b>negrita</b>'; alert('x');//";
    open(frm, address, "Sevilla");
    // The page gets the address and town joined with ", ".
    const QString expected = address + ", Sevilla";
    EXPECT_EQ(eval(frm, "lastAddress"), expected);
    ASSERT_TRUE(waitUntil([&] {
        return eval(frm, "String(document.querySelector('.leaflet-popup-content') != null)") ==
               "true";
    }));
    EXPECT_EQ(eval(frm, "document.querySelector('.leaflet-popup-content').textContent"),
              "Dirección:" + expected);
    // With the textContent check, this fixes the popup at one b element, so the b markup in the
    // address cannot add a second.
    EXPECT_EQ(eval(frm, "String(document.querySelectorAll('.leaflet-popup-content b').length)"),
              "1");
    // tilesLoaded is set by the page once tiles from the stub arrive; an empty aviso and no info
    // prompt mean no error reached the user.
    EXPECT_TRUE(waitUntil([&] { return eval(frm, "String(tilesLoaded)") == "true"; }));
    EXPECT_EQ(eval(frm, "document.getElementById('aviso').textContent"), "");
    EXPECT_EQ(prompts.count("info"), 0);
    // The map centres on the stub geocoder's result, compared at four decimals.
    EXPECT_EQ(eval(frm, "map.getCenter().lat.toFixed(4)"), "37.3891");
    if (qEnvironmentVariableIsSet("KV_MAP_SCREENSHOT")) {
        // Gives the tiles 1.5 s to render, with events running, before the window is grabbed.
        waitUntil([] { return false; }, 1500);
        frm.grab().save(qEnvironmentVariable("KV_MAP_SCREENSHOT"));
    }
}

TEST_F(MapTest, ZoomButtonsKeepTheLevelBetweenOneAndSeventeen)
{
    TfrmGMaps frm;
    frm.TileUrl = base() + "tile.png?{z}/{x}/{y}";
    frm.GeocoderUrl = base() + "search";
    open(frm, "Calle Sierpes 1", "Sevilla");
    // The level starts at 13: four clicks reach 17 and disable zoom in; sixteen clicks from 17
    // reach 1 and disable zoom out.
    EXPECT_EQ(frm.Zoom, 13);
    EXPECT_TRUE(frm.btnZoomIn->isEnabled());
    EXPECT_TRUE(frm.btnZoomOut->isEnabled());
    for (int i = 0; i < 4; ++i)
        frm.btnZoomIn->click();
    EXPECT_EQ(frm.Zoom, 17);
    EXPECT_FALSE(frm.btnZoomIn->isEnabled());
    // Zoom changes at once on the form, while the page's map follows asynchronously, hence the
    // wait.
    EXPECT_TRUE(waitUntil([&] { return eval(frm, "String(map.getZoom())") == "17"; }));
    for (int i = 0; i < 16; ++i)
        frm.btnZoomOut->click();
    EXPECT_EQ(frm.Zoom, 1);
    EXPECT_FALSE(frm.btnZoomOut->isEnabled());
    EXPECT_TRUE(frm.btnZoomIn->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return eval(frm, "String(map.getZoom())") == "1"; }));
}

TEST_F(MapTest, UnknownAddressIsReported)
{
    TfrmGMaps frm;
    frm.TileUrl = base() + "tile.png?{z}/{x}/{y}";
    // The "empty" path answers with no results, so the form reports "<address>, <town> no
    // encontrada" through one info prompt.
    frm.GeocoderUrl = base() + "empty";
    open(frm, "Calle Inexistente 99", "Nadaville");
    ASSERT_TRUE(waitUntil([&] { return prompts.count("info") == 1; }));
    EXPECT_EQ(prompts.messages[0].text, "Calle Inexistente 99, Nadaville no encontrada");
}

TEST_F(MapTest, UnreachableServicesAreShownInsteadOfABlankMap)
{
    struct Case {
        const char *name;
        bool tiles, geocoder;
        QString message;
    } cases[] = {
        {"geocoder", true, false,
         "No se puede conectar con el servicio de búsqueda de direcciones"},
        {"tiles", false, true, "No se puede conectar con el servidor de mapas"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // closedPort gives a port nothing listens on, so connections to it are refused; each case
        // makes one service unreachable.
        const QString refused = QString("http://127.0.0.1:%1/").arg(closedPort());
        TfrmGMaps frm;
        frm.TileUrl = (c.tiles ? base() : refused) + "tile.png?{z}/{x}/{y}";
        // When only the tiles are refused, the geocoder still answers, with no results, yet the
        // aviso must name the map server.
        frm.GeocoderUrl = (c.geocoder ? base() + "empty" : refused + "search");
        open(frm, "Calle Sierpes 1", "Sevilla");
        EXPECT_TRUE(waitUntil([&] {
            return eval(frm, "document.getElementById('aviso').textContent") == c.message;
        })) << eval(frm, "document.getElementById('aviso').textContent").toStdString();
    }
}

} // namespace
