#include "AppDelegate.h"

#include "BoardHosting.h"

#include "desktop/AutoRefresh.h"
#include "desktop/DesktopNotifications.h"
#include "state/AppState.h"
#include "ui/ContentView.h"
#include "ui/JoinPrompt.h"
#include "ui/MainWindow.h"
#include "ui/PopupWindow.h"
#include "ui/TrayItem.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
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
    m_boardTimer = new QTimer(this);
    m_boardTimer->setInterval(AppState::boardRefreshWhileOpen);
    connect(m_boardTimer, &QTimer::timeout, this, &AppDelegate::fetchBoards);
    m_popover->installEventFilter(this);
    showMainWindow();
    // The handler must not keep the delegate alive: it does nothing once it is gone.
    m_state->onMenuBarContentChange = [self = QPointer<AppDelegate>(this)](const std::vector<MenuBarEntry>& entries) {
        if (self)
            self->updateMenuBarContent(entries);
    };
    updateMenuBarContent(m_state->currentMenuBarEntries());
    // Each request is announced once, when it first arrives; the count stays on the tray icon
    // and in the header until it is answered.
    m_notifications = new DesktopNotifications(this);
    connect(m_notifications, &DesktopNotifications::activated, this, &AppDelegate::showMainWindow);
    connect(m_state.get(), &AppState::incomingRequestsArrived, this, [this](const std::vector<Friend>& people) {
        for (const Friend& person : people)
            m_notifications->show(QStringLiteral("Friend request"),
                                  QStringLiteral("@%1 wants to be friends on Burnboard.").arg(person.handle));
    });
    connect(m_state.get(), &AppState::linkEntered, this, &AppDelegate::openLink);
    m_hosting = new BoardHosting(
        *m_state, [this] { return static_cast<QWidget*>(m_mainWindow.data()); }, {}, this);
    connect(m_state.get(), &AppState::hostBoardRequested, m_hosting, &BoardHosting::askToHost);
    connect(m_state.get(), &AppState::stopHostingRequested, m_hosting, &BoardHosting::askToStop);
    m_hosting->resume();
    if (const auto& restored = m_state->restoredProfileNotice())
        m_notifications->show(QStringLiteral("Profile restored"), *restored);
    m_statusItem->show(); // a tray that starts later shows it then
    // A refresh's worker threads free what they read into their own arenas: hand it back, so
    // the app that stays running all day stays small. Not after every refresh: memory handed
    // back is faulted in again by the next one, which costs more than it saves.
    connect(m_state.get(), &AppState::isRefreshingChanged, this,
            [state = m_state.get(), last = std::optional<QElapsedTimer>()]() mutable {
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

void AppDelegate::openLink(const QString& text) {
    QString error;
    const auto link = JoinLink::parse(text, &error);
    if (!link) {
        showMessage(QStringLiteral("badInviteLink"), QMessageBox::Warning,
                    QStringLiteral("This invite link cannot be used."), error);
        return;
    }
    showMainWindow();
    if (!m_state->profile()) {
        // The first-start screen shows whom the user joins; creating the profile does it.
        m_state->startJob([state = m_state.get(), link = *link] { return state->openJoinLink(link); });
        return;
    }
    m_state->startJob([this, link = *link] { return confirmJoin(link); });
}

QCoro::Task<> AppDelegate::confirmJoin(JoinLink link) {
    if (!m_state->profile())
        co_return;
    if (joinStep(link, true, m_state->backendURL(), m_state->profile()->inviteCode) == JoinStep::ownLink) {
        const JoinPrompt prompt = joinPrompt(JoinStep::ownLink, link, std::nullopt, m_state->backendURL());
        showMessage(QStringLiteral("joinQuestion"), QMessageBox::Information, prompt.text, prompt.detail);
        co_return;
    }
    // Who invites, from the link's server, so that the question can name them.
    QCoro::Task<> lookup = m_state->openJoinLink(link);
    co_await lookup;
    const std::optional<AppState::PendingJoin> looked = m_state->pendingJoin();
    if (!looked || !(looked->link == link))
        co_return; // another link came meanwhile
    m_state->clearPendingJoin();
    if (!m_state->profile())
        co_return;
    if (!looked->problem.isEmpty()) {
        showMessage(QStringLiteral("badInviteLink"), QMessageBox::Warning,
                    QStringLiteral("This invite link cannot be used."), looked->problem);
        co_return;
    }
    // Decided now, with the settings as they are while the question is asked.
    const JoinStep step =
        joinStepWithFriends(joinStep(link, true, m_state->backendURL(), m_state->profile()->inviteCode), link,
                            looked->inviter, m_state->acceptedFriends());
    if (step == JoinStep::ownLink)
        co_return;
    if (step == JoinStep::alreadyFriends) {
        const JoinPrompt prompt = joinPrompt(step, link, looked->inviter, m_state->backendURL());
        showMessage(QStringLiteral("joinQuestion"), QMessageBox::Information, prompt.text, prompt.detail);
        co_return;
    }
    const JoinPrompt prompt = joinPrompt(step, link, looked->inviter, m_state->backendURL());
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Burnboard"), prompt.text, QMessageBox::Cancel,
                                m_mainWindow);
    box->setObjectName(QStringLiteral("joinQuestion"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(prompt.detail);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* accept = box->addButton(prompt.accept, QMessageBox::AcceptRole);
    box->setDefaultButton(accept);
    connect(accept, &QPushButton::clicked, this, [state = m_state.get(), link, step] {
        state->startJob([state, link, step] { return state->joinFriend(link, step); });
    });
    box->open();
}

void AppDelegate::showMessage(const QString& objectName, int icon, const QString& text, const QString& detail) {
    auto* box = new QMessageBox(static_cast<QMessageBox::Icon>(icon), QStringLiteral("Burnboard"), text,
                                QMessageBox::Ok, m_mainWindow);
    box->setObjectName(objectName);
    // Words from a link or a server are shown as they are, never as markup.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(detail);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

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
        m_mainWindow->installEventFilter(this);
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

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        QTimer::singleShot(0, this, &AppDelegate::updateBoardWatch); // once the change is done
    return QObject::eventFilter(watched, event);
}

void AppDelegate::updateBoardWatch() {
    const bool open = (m_mainWindow && m_mainWindow->isVisible()) || m_popover->isVisible();
    if (!m_boardTimer || open == m_boardTimer->isActive())
        return;
    if (!open) {
        m_boardTimer->stop();
        return;
    }
    m_boardTimer->start();
    fetchBoards(); // what changed while it was closed, at once
}

void AppDelegate::fetchBoards() {
    // A full refresh fetches them anyway.
    if (m_state->isRefreshing() || m_state->isRequestedRefreshRunning())
        return;
    m_state->startJob([state = m_state.get()] { return state->refreshBoards(); });
}

void AppDelegate::updateMenuBarContent(const std::vector<MenuBarEntry>& entries) {
    if (!m_statusItem)
        return;
    m_statusItem->setEntries(entries, m_state->incomingRequestCount());
}

} // namespace burnboard
