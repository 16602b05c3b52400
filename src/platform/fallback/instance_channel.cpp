// No channel for later starts: a Qt without its network module has no local sockets, and this
// system has no channel of the program's own. A later start says that a copy runs, and the
// running copy stays as it is.
#include "platform/instance_channel.h"

namespace kuvra {
namespace {

class NoInstanceChannel final : public InstanceChannel {
public:
    bool listen(std::function<void()> /*onShow*/) override { return false; }
    bool askToShow() override { return false; }
};

}  // namespace

std::unique_ptr<InstanceChannel> makeInstanceChannel(const QString& /*folder*/,
                                                     TimerSource& /*timers*/)
{
    return std::make_unique<NoInstanceChannel>();
}

}  // namespace kuvra
