#pragma once

#include "model/JoinLink.h"
#include "model/LeaderboardRow.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

namespace burnboard {

class AppState;
class MainWindow;
class PopupWindow;
class TrayItem;
class AutoRefresh;
class DesktopNotifications;
class BoardHosting;

// Owns the one AppState, the tray item, the popup and the main window, and keeps the
// tray's title in step with the state.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(std::unique_ptr<AppState> state, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    // A second launch (the desktop's "reopen"): the main window comes forward.
    void applicationShouldHandleReopen();
    void togglePopover();
    void showMainWindow();
    void updateMenuBarContent(const std::vector<MenuBarEntry>& entries);
    // An invite link from the command line, a second launch or the desktop: joins through
    // the first-start screen without a profile, asks first with one, and explains a bad link.
    void openLink(const QString& text);

    AppState& state() const { return *m_state; }
    TrayItem* statusItem() const { return m_statusItem; }
    MainWindow* mainWindow() const;
    PopupWindow* popover() const { return m_popover.get(); }
    DesktopNotifications* notifications() const { return m_notifications; }
    BoardHosting* boardHosting() const { return m_hosting; }
    bool isWatchingBoards() const { return m_boardTimer && m_boardTimer->isActive(); }

signals:
    void mainWindowShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> confirmJoin(JoinLink link);
    // While the popup or the main window is open, friends' figures are fetched every 30 s.
    void updateBoardWatch();
    void fetchBoards();
    void showMessage(const QString& objectName, int icon, const QString& text, const QString& detail);

    std::unique_ptr<AppState> m_state;
    TrayItem* m_statusItem = nullptr;
    AutoRefresh* m_autoRefresh = nullptr;
    DesktopNotifications* m_notifications = nullptr;
    BoardHosting* m_hosting = nullptr;
    QTimer* m_boardTimer = nullptr;
    QPointer<MainWindow> m_mainWindow;
    std::unique_ptr<PopupWindow> m_popover;
};

} // namespace burnboard
