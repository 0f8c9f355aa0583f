// The desktop's file manager on the session bus (see filemanager.h).
#include "helpers/properties/filemanager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QStringList>
#include <QUrl>

#include <cstdlib>

bool AskFileManagerForProperties(const std::string &linuxPath, int timeoutMs) {
    // The bus the environment names now (a connection of its own, so a
    // changed address counts), else the session bus Qt finds by itself.
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const QString name = QStringLiteral("quorvane-properties");
    const bool own = address != nullptr && *address != '\0';
    QDBusConnection bus = own ? QDBusConnection::connectToBus(QString::fromUtf8(address), name)
                              : QDBusConnection::sessionBus();
    struct Leave {
        bool own;
        QString name;
        ~Leave() {
            if (own)
                QDBusConnection::disconnectFromBus(name);
        }
    } leave{own, name};
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItemProperties");
    const QString uri =
        QString::fromLatin1(QUrl::fromLocalFile(QFile::decodeName(linuxPath.c_str())).toEncoded());
    call << QStringList{uri} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}
