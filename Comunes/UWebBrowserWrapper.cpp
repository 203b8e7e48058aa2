/*
 * Drives a QWebEngineView synchronously. Loading and evaluation each run a local event loop that
 * ends on the view's or page's callback, or on a timer. Results are then passed back to the caller
 * as plain values. JsString builds literal arguments for the statements given to ExecScript and
 * Evaluate.
 */
#include "Comunes/UWebBrowserWrapper.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

// Returns false on a timeout as well as on a failed load, because ok only changes when
// loadFinished arrives.
bool TWebBrowserWrapper::waitForLoad()
{
    QEventLoop loop;
    bool ok = false;
    auto c = QObject::connect(m_browser, &QWebEngineView::loadFinished, &loop, [&](bool result) {
        ok = result;
        loop.quit();
    });
    QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // The connection is removed before loop and ok go out of scope.
    QObject::disconnect(c);
    return ok;
}

bool TWebBrowserWrapper::Navigate(const QUrl &Address)
{
    m_browser->load(Address);
    return waitForLoad();
}

bool TWebBrowserWrapper::LoadFromString(const QString &Text, const QUrl &BaseUrl)
{
    m_browser->setHtml(Text, BaseUrl);
    return waitForLoad();
}

void TWebBrowserWrapper::ExecScript(const QString &Statement)
{
    // A thrown error is swallowed by the try block, so Statement must be a statement, for example
    // "show(" + JsString(name) + ")".
    m_browser->page()->runJavaScript(QStringLiteral("try { %1; } catch (e) {}").arg(Statement));
}

QVariant TWebBrowserWrapper::Evaluate(const QString &Expression, int timeoutMs)
{
    QEventLoop loop;
    // The callback may run after a timeout has ended this call. result and done are shared so they
    // outlive the call, and guard becomes null once loop is gone, so quit() is not called on it.
    auto result = std::make_shared<QVariant>();
    auto done = std::make_shared<bool>(false);
    QPointer<QEventLoop> guard(&loop);
    m_browser->page()->runJavaScript(Expression, [result, done, guard](const QVariant &v) {
        *result = v;
        *done = true;
        if (guard)
            guard->quit();
    });
    // When the callback has already run during runJavaScript, the loop is skipped; it would
    // otherwise wait the full timeout.
    if (!*done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return *result;
}

QString JsString(const QString &text)
{
    // A one-element JSON array, without its brackets: a quoted, fully escaped string.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Strips the array brackets: for the text a"b, the JSON ["a\"b"] gives "a\"b", quotes
    // included.
    QString s = QString::fromUtf8(json.mid(1, json.size() - 2));
    // Line and paragraph separators, and "</" so the text may also sit inside a script element.
    s.replace(QChar(0x2028), QStringLiteral("\\u2028"))
        .replace(QChar(0x2029), QStringLiteral("\\u2029"))
        .replace(QStringLiteral("</"), QStringLiteral("<\\/"));
    return s;
}
