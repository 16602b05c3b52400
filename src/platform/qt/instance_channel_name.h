#pragma once

#include <QString>

namespace kuvra {

// The 32 hex digits that name the channel of the application folder `folder`: the first half of
// the SHA-256 of the folder as the system resolves it and the user's home folder. Each OS's
// channel puts them into a name of its kind (a socket file, a named pipe).
QString instanceChannelDigest(const QString& folder);

}  // namespace kuvra
