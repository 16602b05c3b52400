#include "platform/qt/instance_channel_name.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace kuvra {

QString instanceChannelDigest(const QString& folder)
{
    // The folder as the system resolves it, so that two spellings of one folder meet; the home
    // folder keeps two users of one shared folder apart where the channel's names are shared.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QByteArray key =
        (canonical.isEmpty() ? folder : canonical).toUtf8() + '\n' + QDir::homePath().toUtf8();
    return QString::fromLatin1(
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

}  // namespace kuvra
