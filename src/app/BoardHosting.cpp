/*
 * Asks the user, then starts or stops a board on this computer through BoardHost and moves the
 * profile's server address to match. Accepting the question of askToHost() runs hostNow() as a
 * job, which starts the board, registers the profile there and shows the invite link. askToStop()
 * goes the other way, and resume() brings a remembered board back without asking. hostNow() and
 * resume() share m_starting, held while they wait, so that two starts never overlap.
 */
#include "BoardHosting.h"

#include "model/JoinLink.h"
#include "state/AppState.h"

#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace burnboard {

namespace {
// Only builds the box: the caller connects buttonClicked and then opens it. Cancel is the default
// button, so pressing Enter by habit changes nothing. The box deletes itself on closing, so its
// pointer must not be kept beyond that.
QMessageBox* question(QWidget* parent, const QString& name, const QString& text, const QString& detail,
                      const QString& accept, QMessageBox::ButtonRole role) {
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Burnboard"), text, QMessageBox::Cancel, parent);
    box->setObjectName(name);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(detail);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->addButton(accept, role);
    box->setDefaultButton(QMessageBox::Cancel);
    return box;
}

// Shown both in the question before hosting and in the message after it.
const QString elsewhere =
    QStringLiteral("Friends elsewhere need an address they can reach over HTTPS: a reverse proxy with TLS in front of "
                   "this computer (“Hosting for friends elsewhere” in the README).");
} // namespace

BoardHosting::BoardHosting(AppState& state, std::function<QWidget*()> dialogParent, BoardHost::Options options,
                           QObject* parent)
    : QObject(parent), m_state(state), m_dialogParent(std::move(dialogParent)), m_host(std::move(options)) {}

void BoardHosting::askToHost() {
    if (m_starting)
        return;
    if (!m_host.available()) {
        auto* box =
            new QMessageBox(QMessageBox::Information, QStringLiteral("Burnboard"),
                            QStringLiteral("Hosting a board needs the server."), QMessageBox::Ok, m_dialogParent());
        box->setObjectName(QStringLiteral("hostBoard"));
        box->setInformativeText(QStringLiteral("Install the burnboard-server package, then try again."));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    const QString address = BoardHost::lanAddress();
    const QString reach = address.startsWith(QStringLiteral("127."))
                              ? QStringLiteral("No home network was found: only this computer reaches it for now.")
                              : QStringLiteral("Friends on your network (%1) reach it.").arg(address);
    QMessageBox* box = question(
        m_dialogParent(), QStringLiteral("hostBoard"), QStringLiteral("Host a board on this computer?"),
        QStringLiteral("Burnboard runs its server for you here, with its own database in your data folder; it keeps "
                       "running after Burnboard quits, and you can stop it in the settings. %1\n\n%2")
            .arg(reach, elsewhere),
        QStringLiteral("Host"), QMessageBox::AcceptRole);
    // Cancel arrives here too, hence the check of the role. open() does not block, so the answer
    // comes through this signal after askToHost() has returned.
    connect(box, &QMessageBox::buttonClicked, this, [this, box](QAbstractButton* button) {
        if (box->buttonRole(button) == QMessageBox::AcceptRole)
            m_state.startJob([this] { return hostNow(); });
    });
    box->open();
}

QCoro::Task<> BoardHosting::hostNow() {
    // Checked again because time passes while the question is open: resume() or another accepted
    // question may have begun a start.
    if (m_starting)
        co_return;
    m_starting = true;
    // Lives in the coroutine's frame, so the pointer given to start() stays valid across the wait.
    QString error;
    QCoro::Task<std::optional<BoardHost::Hosted>> started = m_host.start(&error);
    const std::optional<BoardHost::Hosted> hosted = co_await started;
    // Cleared before the result is looked at, so that a failed start can be tried again.
    m_starting = false;
    if (!hosted) {
        auto* box =
            new QMessageBox(QMessageBox::Warning, QStringLiteral("Burnboard"),
                            QStringLiteral("The board could not be started."), QMessageBox::Ok, m_dialogParent());
        box->setObjectName(QStringLiteral("hostBoardFailed"));
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(error);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        co_return;
    }
    // The profile moves to the board, under its handle, with what it counted.
    m_state.setBackendURL(hosted->url);
    QCoro::Task<> registered = m_state.registerAndRefresh();
    co_await registered;
    // Without a profile there is no invite code: the link stays empty and the message below leaves
    // its paragraph out.
    const QString link =
        m_state.profile() ? JoinLink::inviteURL(hosted->url, m_state.profile()->inviteCode) : QString();
    auto* box =
        new QMessageBox(QMessageBox::Information, QStringLiteral("Burnboard"),
                        QStringLiteral("Your board is up at %1.").arg(hosted->url), QMessageBox::Ok, m_dialogParent());
    box->setObjectName(QStringLiteral("boardHosted"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(
        (link.isEmpty() ? QString() : QStringLiteral("Send friends your invite link: %1\n\n").arg(link)) + elsewhere);
    // Lets the user select the invite link and copy it.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void BoardHosting::askToStop() {
    const std::optional<BoardHost::Hosted> hosted = m_host.hosted();
    if (!hosted)
        return;
    QMessageBox* box = question(
        m_dialogParent(), QStringLiteral("stopHosting"), QStringLiteral("Stop hosting your board?"),
        QStringLiteral("Friends can no longer reach it, and Burnboard counts on this computer only. Its data stays "
                       "here for when you host it again."),
        QStringLiteral("Stop Hosting"), QMessageBox::DestructiveRole);
    // The address is copied when the question is asked, because it is still needed after stop() to
    // compare with the profile's server.
    connect(box, &QMessageBox::buttonClicked, this, [this, box, url = hosted->url](QAbstractButton* button) {
        if (box->buttonRole(button) != QMessageBox::DestructiveRole)
            return;
        m_host.stop();
        // Only a profile that uses this board loses its address; one that has moved to another
        // server keeps it.
        if (JoinLink::sameServer(m_state.backendURL(), url))
            m_state.setBackendURL(QString());
        m_state.startJob([state = &m_state] { return state->registerAndRefresh(); });
    });
    box->open();
}

void BoardHosting::resume() {
    // A board marked as stopped stays down; only one that was left running is brought back.
    const std::optional<BoardHost::Hosted> before = m_host.remembered();
    if (!before || before->stopped)
        return;
    m_state.startJob([this, was = before->url]() -> QCoro::Task<> {
        if (m_starting)
            co_return;
        // Until the board is back, askToHost() and hostNow() return without doing anything.
        m_starting = true;
        QCoro::Task<std::optional<BoardHost::Hosted>> resumed = m_host.resume();
        const std::optional<BoardHost::Hosted> now = co_await resumed;
        m_starting = false;
        // On another network now (or its port taken): the profile follows its board.
        if (now && now->url != was && JoinLink::sameServer(m_state.backendURL(), was)) {
            m_state.setBackendURL(now->url);
            QCoro::Task<> registered = m_state.registerAndRefresh();
            co_await registered;
        }
    });
}

} // namespace burnboard
