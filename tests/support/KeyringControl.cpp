#include "KeyringControl.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace {
struct SecretValue {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};
QDBusArgument& operator<<(QDBusArgument& argument, const SecretValue& secret) {
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, SecretValue& secret) {
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}
} // namespace
Q_DECLARE_METATYPE(SecretValue)

namespace burnboard::test {

namespace {
const QString service = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QDBusObjectPath login(QStringLiteral("/org/freedesktop/secrets/collection/login"));

QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, servicePath, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message);
}
} // namespace

void lockKeyring() {
    const QDBusMessage reply = call(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"),
                                    {QVariant::fromValue(QList<QDBusObjectPath>{login})});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
}

void unlockKeyring() {
    qDBusRegisterMetaType<SecretValue>();
    const QDBusMessage opened = call(QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"),
                                     {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << qPrintable(opened.errorMessage());
    const auto session = opened.arguments().at(1).value<QDBusObjectPath>();
    const SecretValue password{session, {}, "burnboard-test", QStringLiteral("text/plain")};
    const QDBusMessage reply =
        call(QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
             QStringLiteral("UnlockWithMasterPassword"), {QVariant::fromValue(login), QVariant::fromValue(password)});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
}

SecretServiceCalls::SecretServiceCalls() {
    m_monitor.start(QStringLiteral("dbus-monitor"),
                    {QStringLiteral("--session"),
                     QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Service'"),
                     QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Collection'"),
                     QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Prompt'")});
    // It is listening once it has given up its own name on the bus.
    const bool listening = QTest::qWaitFor(
        [this] {
            m_seen += QString::fromUtf8(m_monitor.readAllStandardOutput());
            return m_seen.contains(QStringLiteral("member=NameLost"));
        },
        10'000);
    EXPECT_TRUE(listening) << "dbus-monitor did not start";
}

SecretServiceCalls::~SecretServiceCalls() {
    m_monitor.kill();
    m_monitor.waitForFinished(5'000);
}

int SecretServiceCalls::count(const QString& member) {
    // A call just made reaches the monitor through the bus: give it a moment.
    QTest::qWait(200);
    m_seen += QString::fromUtf8(m_monitor.readAllStandardOutput());
    return int(m_seen.count(QRegularExpression(QStringLiteral("member=%1\\b").arg(member))));
}

} // namespace burnboard::test
