#include "AppDelegate.h"

#include "state/AppState.h"
#include "ui/AutoRefresh.h"
#include "ui/ContentView.h"
#include "ui/MainWindow.h"
#include "ui/PopupWindow.h"
#include "ui/TrayItem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include <malloc.h>

#include <optional>

namespace burnboard {

AppDelegate::AppDelegate(std::unique_ptr<AppState> state, QObject* parent)
    : QObject(parent), m_state(std::move(state)), m_popover(std::make_unique<PopupWindow>()) {}

AppDelegate::~AppDelegate() {
    delete m_autoRefresh; // before the state it watches
    m_state->onMenuBarContentChange = nullptr;
    delete m_mainWindow.data();
    m_popover.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
    m_statusItem = new TrayItem(this);
    connect(m_statusItem, &TrayItem::clicked, this, &AppDelegate::togglePopover);
    connect(m_statusItem, &TrayItem::openRequested, this, &AppDelegate::showMainWindow);
    connect(m_statusItem, &TrayItem::quitRequested, qApp, &QCoreApplication::quit);
    connect(m_popover.get(), &PopupWindow::quitRequested, qApp, &QCoreApplication::quit);
    m_popover->setContent(new ContentView(*m_state));
    showMainWindow();
    // The handler must not keep the delegate alive: it does nothing once it is gone.
    m_state->onMenuBarContentChange = [self = QPointer<AppDelegate>(this)](const std::vector<MenuBarEntry>& entries) {
        if (self)
            self->updateMenuBarContent(entries);
    };
    updateMenuBarContent(m_state->currentMenuBarEntries());
    if (TrayItem::isSystemTrayAvailable())
        m_statusItem->show();
    // A refresh's worker threads free what they read into their own arenas: hand it back, so
    // the app that stays running all day stays small. Not after every refresh: memory handed
    // back is faulted in again by the next one, which costs more than it saves.
    connect(m_state.get(), &AppState::isRefreshingChanged, this, [state = m_state.get(), last = std::optional<QElapsedTimer>()]() mutable {
        if (state->isRefreshing() || (last && last->elapsed() < 10 * 60'000))
            return;
        ::malloc_trim(0);
        last.emplace();
        last->start();
    });
    // Watching first: what changes while the first refresh reads is then seen too.
    m_autoRefresh = new AutoRefresh(*m_state, {}, this);
    // Started here and left running: the window is already up.
    m_state->startJob([state = m_state.get()] { return state->refreshAll(); });
}

MainWindow* AppDelegate::mainWindow() const { return m_mainWindow.data(); }

void AppDelegate::applicationShouldHandleReopen() { showMainWindow(); }

void AppDelegate::togglePopover() {
    if (!m_statusItem)
        return;
    m_popover->toggle(m_statusItem->geometry());
}

void AppDelegate::showMainWindow() {
    if (!m_mainWindow) {
        m_mainWindow = new MainWindow(new ContentView(*m_state));
        connect(m_mainWindow, &MainWindow::quitRequested, qApp, &QCoreApplication::quit);
        connect(m_mainWindow, &MainWindow::shown, this, &AppDelegate::mainWindowShown);
        // Centred once; later shows keep where the user left it.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            m_mainWindow->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, m_mainWindow->size(),
                                                          screen->availableGeometry()));
    }
    m_mainWindow->show();
    m_mainWindow->setWindowState(m_mainWindow->windowState() & ~Qt::WindowMinimized);
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

void AppDelegate::updateMenuBarContent(const std::vector<MenuBarEntry>& entries) {
    if (!m_statusItem)
        return;
    m_statusItem->setEntries(entries);
}

} // namespace burnboard
