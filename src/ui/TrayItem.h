#pragma once

#include "model/LeaderboardRow.h"

#include <QObject>
#include <QRect>

#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace burnboard {

// The item in the desktop's system tray: its title (avatars and today's counts) drawn
// into the icon, the same text as tool tip, a click that toggles the popup and a
// right-click menu with "Open Burnboard" and "Quit Burnboard".
class TrayItem : public QObject {
    Q_OBJECT
public:
    explicit TrayItem(QObject* parent = nullptr);
    ~TrayItem() override;

    static bool isSystemTrayAvailable();
    void show();
    void setEntries(const std::vector<MenuBarEntry>& entries);
    // Where the icon is on screen; empty when the platform does not say.
    QRect geometry() const;
    QString toolTip() const;

signals:
    void clicked();
    void openRequested();
    void quitRequested();

private:
    QSystemTrayIcon* m_icon;
    QMenu* m_menu;
};

} // namespace burnboard
