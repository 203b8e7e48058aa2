#pragma once
// TWebBrowserWrapper drives an embedded browser view: navigate and wait until the page has
// loaded, load HTML held in memory, run a statement in the page.

#include <QString>
#include <QUrl>
#include <QVariant>

class QWebEngineView;

class TWebBrowserWrapper
{
public:
    explicit TWebBrowserWrapper(QWebEngineView *Browser) : m_browser(Browser) {}

    // Each waits until the page has loaded or TimeoutMs has passed; false when it did not load.
    bool Navigate(const QUrl &Address);
    // Text loaded as the document, relative addresses resolved against BaseUrl.
    bool LoadFromString(const QString &Text, const QUrl &BaseUrl = QUrl());

    // Runs a statement in the page; errors in it are ignored.
    void ExecScript(const QString &Statement);
    // Runs an expression and waits for its value (invalid when it fails or times out).
    QVariant Evaluate(const QString &Expression, int timeoutMs = 5000);

    int TimeoutMs = 30000;

private:
    bool waitForLoad();

    QWebEngineView *m_browser;
};

// A text as a JavaScript string literal (JSON), safe as the argument of a statement.
QString JsString(const QString &text);
