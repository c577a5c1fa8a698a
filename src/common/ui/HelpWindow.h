#pragma once

#include <QWidget>

class QDialog;
class QLineEdit;
class QPushButton;
class QTextBrowser;

namespace kv::common {

// "Kestrelview Help": the user guide in a window of its own, beside the
// program's windows (never modal), with Contents, Back, Forward and a search
// over every page of the guide.
class THelpForm : public QWidget {
    Q_OBJECT
public:
    explicit THelpForm(const QString& guideFolder, QWidget* parent = nullptr);

    // Opens the page and anchor of a help context (the contents for a
    // context the guide does not name).
    void ShowTopic(int context);
    void ContentsClick();
    // Lists the pages holding every word typed into the search box.
    void SearchClick();

    QTextBrowser* browser() const { return m_browser; }
    QLineEdit* searchBox() const { return m_search; }

private:
    QString m_guideFolder;
    QTextBrowser* m_browser;
    QLineEdit* m_search;
};

// Opens the one help window at the topic of a help context and brings it to
// the front. The guide is the installed one unless tests aim it elsewhere.
void ShowHelp(int context);
// The help window while it is open, else null.
THelpForm* helpWindow();
// The guide folder help windows open; returns the one it replaces. An empty
// folder means the installed guide.
QString setHelpGuideFolder(const QString& folder);

// The help context of a widget: its own "helpContext" property, or its
// nearest parent's; 0 when none has one.
int HelpContextOf(const QWidget* widget);
// Makes the window's "Help" button (caption "Help" or "&Help") open the
// window's topic, read when it is pressed (a window in modes changes it).
void ConnectHelpButtons(QWidget& window);
// F1 anywhere in the program opens the topic of the window that has the
// keyboard focus (the contents for a window without one); in an open menu,
// the topic of the highlighted item.
void InstallHelpKey();

}  // namespace kv::common
