#pragma once
#include <QUrl>
#include <QWebEnginePage>

namespace terravant::ui {

class MainWindow;

// The map page: reads reports from navigations of the "terravant" scheme and from
// "TERRAVANT:" console messages, and never leaves its own document. Links the user
// follows open in the system browser instead, so no other document ever gets the
// page's web channel.
class TerravantWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit TerravantWebPage(MainWindow* parent = nullptr);
    MainWindow* main_window;

    // A refused main-frame navigation ends in a failed load of that navigation, while
    // the map page itself stays loaded. True (once per refusal) when a failed load is
    // one of those.
    bool take_refused_navigation();
    // True for the program's own map page file.
    bool is_map_page(const QUrl& url) const;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    void dispatch_scheme_url(const QUrl& url);

    int refused_navigations_ = 0;
};

}  // namespace terravant::ui
