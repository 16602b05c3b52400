// The channel for later starts on Windows, with no Qt network module: a named pipe of this
// user's, \\.\pipe\kuvra-instance-<digest>, named after the folder as the local socket is.
//
// The pipe is made with the first instance's flag, so that a name another program took first
// is refused rather than shared, takes no clients from other machines, and carries a security
// descriptor whose only entry is this user's. It has one instance: one later start is served
// at a time, and the others wait for it (a few seconds at most).
//
// The running copy waits for its client with an overlapped ConnectNamedPipe whose event a
// HandleWatch watches: nothing runs, and no thread wakes, while no one asks. A client then has a
// few seconds to send its line and to read the answer before it is dropped.
#include <windows.h>

#include <sddl.h>

#include <QByteArray>
#include <QTimer>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/instance_channel.h"
#include "platform/qt/instance_channel_name.h"
#include "platform/windows/handle_watch.h"

namespace kuvra {
namespace {

// The one line a later start sends, and the running copy's answer.
constexpr char kShowRequest[] = "show\n";
constexpr char kShownAnswer[] = "ok\n";
// A request is one short line: a longer one is not a later start's.
constexpr DWORD kLineLimit = 64;
// A running copy answers at once; a loaded machine may keep its event loop a few seconds.
constexpr DWORD kAnswerWaitMs = 5000;
// A client that neither sends its line nor takes the answer within this time is dropped, so
// that it cannot keep the later starts out.
constexpr int kClientLimitMs = 5000;
// While another later start is served, how often the pipe is tried again.
constexpr DWORD kBusyPollMs = 50;

// At the end, the wait for the cancelled operation of the pipe.
constexpr DWORD kCancelWaitMs = 2000;

std::wstring pipeName(const QString& folder)
{
    return (QStringLiteral("\\\\.\\pipe\\kuvra-instance-") + instanceChannelDigest(folder))
        .toStdWString();
}

// A security descriptor whose access list holds one entry: all access for the user of this
// process ("P": none inherited). Null when the system cannot say who the user is.
PSECURITY_DESCRIPTOR makeUserOnlyDescriptor()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool known =
        size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) != FALSE;
    CloseHandle(token);
    if (!known)
        return nullptr;
    LPWSTR sid = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid))
        return nullptr;
    const std::wstring sddl = std::wstring(L"D:P(A;;GA;;;") + sid + L")";
    LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return nullptr;
    return descriptor;
}

// A pipe operation and its buffer, which the system may write to until the operation ends: it
// lives apart from the channel so that one that the system does not end is left to it.
struct PipeOperation {
    OVERLAPPED overlapped{};
    char buffer[kLineLimit]{};
};

// The asking side's wait for an overlapped operation: done, failed, not done in time (then
// cancelled, and its end waited for), or not even ended by the cancellation (its buffer is then
// the system's for good).
enum class Outcome {
    Done,
    Failed,
    TimedOut,
    Stuck
};

Outcome finish(HANDLE pipe, OVERLAPPED& overlapped, BOOL started, DWORD waitMs, DWORD& bytes)
{
    bytes = 0;
    if (!started && GetLastError() != ERROR_IO_PENDING)
        return Outcome::Failed;
    if (WaitForSingleObject(overlapped.hEvent, waitMs) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &overlapped);
        return WaitForSingleObject(overlapped.hEvent, kCancelWaitMs) == WAIT_OBJECT_0
                   ? Outcome::TimedOut
                   : Outcome::Stuck;
    }
    return GetOverlappedResult(pipe, &overlapped, &bytes, FALSE) ? Outcome::Done : Outcome::Failed;
}

class NamedPipeInstanceChannel final : public InstanceChannel {
public:
    explicit NamedPipeInstanceChannel(std::wstring name) : name_(std::move(name)) {}
    NamedPipeInstanceChannel(const NamedPipeInstanceChannel&) = delete;
    NamedPipeInstanceChannel& operator=(const NamedPipeInstanceChannel&) = delete;
    ~NamedPipeInstanceChannel() override { close(Within::Outside); }

    bool listen(std::function<void()> onShow) override;
    bool askToShow() override;

private:
    // What the pipe waits for.
    enum class Step {
        Closed,
        Connecting,
        Reading,
        Answering,
        Closing
    };

    void awaitClient();
    void onSignalled();
    void read();
    void dropClient();
    // Where close is called from: the notifier's or the timer's own signal (they are deleted
    // once it has returned), or outside them.
    enum class Within {
        Signal,
        Outside
    };
    void close(Within within);

    std::wstring name_;
    std::function<void()> onShow_;
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    HANDLE event_ = nullptr;
    std::unique_ptr<PipeOperation> operation_;
    Step step_ = Step::Closed;
    // A client that came between two waits: connected before ConnectNamedPipe was called.
    bool connectedEarly_ = false;
    QByteArray line_;
    std::unique_ptr<HandleWatch> notifier_;
    std::unique_ptr<QTimer> clientLimit_;
};

bool NamedPipeInstanceChannel::listen(std::function<void()> onShow)
{
    close(Within::Outside);
    PSECURITY_DESCRIPTOR descriptor = makeUserOnlyDescriptor();
    if (descriptor == nullptr)
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    // Called only by the copy that holds the folder's lock; a dead copy's pipe went with it, so
    // a name that is taken is another program's.
    pipe_ = CreateNamedPipeW(
        name_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kLineLimit,
        kLineLimit, 0, &attributes);
    LocalFree(descriptor);
    if (pipe_ == INVALID_HANDLE_VALUE)
        return false;
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event_ == nullptr) {
        close(Within::Outside);
        return false;
    }
    onShow_ = std::move(onShow);
    operation_ = std::make_unique<PipeOperation>();
    operation_->overlapped.hEvent = event_;
    notifier_ = std::make_unique<HandleWatch>(event_, [this] { onSignalled(); });
    if (!notifier_->isValid()) {
        close(Within::Outside);
        return false;
    }
    notifier_->setEnabled(true);
    clientLimit_ = std::make_unique<QTimer>();
    clientLimit_->setSingleShot(true);
    clientLimit_->setInterval(kClientLimitMs);
    QObject::connect(clientLimit_.get(), &QTimer::timeout, clientLimit_.get(), [this] {
        // The operation is ended before its buffer is used again.
        CancelIoEx(pipe_, &operation_->overlapped);
        if (WaitForSingleObject(event_, kCancelWaitMs) == WAIT_OBJECT_0)
            dropClient();
        else
            close(Within::Signal);
    });
    awaitClient();
    if (step_ == Step::Closed) {
        close(Within::Outside);
        return false;
    }
    return true;
}

void NamedPipeInstanceChannel::awaitClient()
{
    line_.clear();
    connectedEarly_ = false;
    step_ = Step::Connecting;
    if (ConnectNamedPipe(pipe_, &operation_->overlapped))
        return;  // connected: the event is set
    switch (GetLastError()) {
    case ERROR_IO_PENDING:
        return;
    case ERROR_PIPE_CONNECTED:
        // The system does not set the event for a client that is already there.
        connectedEarly_ = true;
        SetEvent(event_);
        return;
    case ERROR_NO_DATA:
        // A client that came and went: let go of from the event loop, and the next one awaited.
        connectedEarly_ = true;
        step_ = Step::Closing;
        SetEvent(event_);
        return;
    default:
        // The pipe cannot wait any more: later starts only say that a copy runs.
        close(Within::Signal);
        return;
    }
}

void NamedPipeInstanceChannel::onSignalled()
{
    if (step_ == Step::Closed)
        return;
    DWORD bytes = 0;
    bool ok = true;
    if (connectedEarly_) {
        connectedEarly_ = false;
        ResetEvent(event_);
    } else {
        // The notifier may report a signal of an operation that a later one has replaced.
        if (!HasOverlappedIoCompleted(&operation_->overlapped))
            return;
        ok = GetOverlappedResult(pipe_, &operation_->overlapped, &bytes, FALSE) != FALSE;
    }
    switch (step_) {
    case Step::Connecting:
        if (!ok) {
            dropClient();
            return;
        }
        clientLimit_->start();
        step_ = Step::Reading;
        read();
        return;
    case Step::Reading: {
        if (!ok || bytes == 0) {
            dropClient();
            return;
        }
        line_.append(operation_->buffer, static_cast<qsizetype>(bytes));
        if (!line_.contains('\n')) {
            if (line_.size() >= static_cast<qsizetype>(kLineLimit))
                dropClient();
            else
                read();
            return;
        }
        // One line and nothing after it; anything else is not a later start.
        if (line_ != kShowRequest) {
            dropClient();
            return;
        }
        step_ = Step::Answering;
        const BOOL written = WriteFile(pipe_, kShownAnswer, sizeof kShownAnswer - 1, nullptr,
                                       &operation_->overlapped);
        if (!written && GetLastError() != ERROR_IO_PENDING) {
            dropClient();
            return;
        }
        onShow_();
        return;
    }
    case Step::Answering:
        if (!ok) {
            dropClient();
            return;
        }
        // The answer stays in the pipe until the client has read it: the pipe is let go once
        // the client closes its end (or sends more, which no later start does).
        step_ = Step::Closing;
        if (!ReadFile(pipe_, operation_->buffer, kLineLimit, nullptr, &operation_->overlapped) &&
            GetLastError() != ERROR_IO_PENDING)
            dropClient();
        return;
    case Step::Closing:
        dropClient();
        return;
    case Step::Closed:
        return;
    }
}

void NamedPipeInstanceChannel::read()
{
    const DWORD room = kLineLimit - static_cast<DWORD>(line_.size());
    if (!ReadFile(pipe_, operation_->buffer, room, nullptr, &operation_->overlapped) &&
        GetLastError() != ERROR_IO_PENDING)
        dropClient();
}

void NamedPipeInstanceChannel::dropClient()
{
    clientLimit_->stop();
    DisconnectNamedPipe(pipe_);
    awaitClient();
}

void NamedPipeInstanceChannel::close(Within within)
{
    // The notifier is stopped before its event goes, and the pipe's operation ends before its
    // buffer.
    if (within == Within::Signal) {
        if (clientLimit_ != nullptr) {
            clientLimit_->stop();
            clientLimit_.release()->deleteLater();
        }
        if (notifier_ != nullptr) {
            notifier_->setEnabled(false);
            notifier_.release()->deleteLater();
        }
    }
    clientLimit_.reset();
    notifier_.reset();
    if (pipe_ != INVALID_HANDLE_VALUE) {
        if (operation_ != nullptr && step_ != Step::Closed &&
            !HasOverlappedIoCompleted(&operation_->overlapped)) {
            CancelIoEx(pipe_, &operation_->overlapped);
            if (WaitForSingleObject(event_, kCancelWaitMs) != WAIT_OBJECT_0)
                static_cast<void>(operation_.release());  // still the system's: left to it
        }
        DisconnectNamedPipe(pipe_);
        CloseHandle(pipe_);
        pipe_ = INVALID_HANDLE_VALUE;
    }
    if (event_ != nullptr) {
        CloseHandle(event_);
        event_ = nullptr;
    }
    operation_.reset();
    step_ = Step::Closed;
}

bool NamedPipeInstanceChannel::askToShow()
{
    // The pipe serves one later start at a time: a busy one is waited for, a few seconds.
    const ULONGLONG deadline = GetTickCount64() + kAnswerWaitMs;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (;;) {
        // Identification only: the running copy may learn who asks, not act as them.
        pipe = CreateFileW(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                           nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            break;
        if (GetLastError() != ERROR_PIPE_BUSY)
            return false;  // no copy listens
        if (GetTickCount64() >= deadline)
            return false;
        // Asked again after a short sleep rather than waited for with WaitNamedPipe: the running
        // copy takes its next client at once, and the wait stays within this start's own
        // deadline, whatever the system does with the pipe meanwhile.
        Sleep(kBusyPollMs);
    }
    // The running copy may bring its window to the front: this start is what the user just did.
    ULONG server = 0;
    if (GetNamedPipeServerProcessId(pipe, &server) && server != 0)
        AllowSetForegroundWindow(server);

    auto operation = std::make_unique<PipeOperation>();
    operation->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (operation->overlapped.hEvent == nullptr) {
        CloseHandle(pipe);
        return false;
    }
    const auto end = [&](bool result) {
        CloseHandle(pipe);
        CloseHandle(operation->overlapped.hEvent);
        return result;
    };
    const auto stuck = [&] {
        static_cast<void>(operation.release());  // the system still holds its buffer
        CloseHandle(pipe);
        return false;
    };
    DWORD bytes = 0;
    BOOL started =
        WriteFile(pipe, kShowRequest, sizeof kShowRequest - 1, nullptr, &operation->overlapped);
    switch (finish(pipe, operation->overlapped, started, kAnswerWaitMs, bytes)) {
    case Outcome::Done:
        if (bytes == sizeof kShowRequest - 1)
            break;
        return end(false);
    case Outcome::Stuck:
        return stuck();
    case Outcome::Failed:
    case Outcome::TimedOut:
        return end(false);
    }
    // Taken once the running copy answers; a copy whose event loop is held up longer (a loaded
    // machine) still reads the request when it gets to it.
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < static_cast<qsizetype>(kLineLimit)) {
        started = ReadFile(pipe, operation->buffer, kLineLimit - static_cast<DWORD>(answer.size()),
                           nullptr, &operation->overlapped);
        switch (finish(pipe, operation->overlapped, started, kAnswerWaitMs, bytes)) {
        case Outcome::TimedOut:
            return end(true);
        case Outcome::Stuck:
            return stuck();
        case Outcome::Failed:
            // The running copy closed the pipe without an answer: it refused the request.
            return end(false);
        case Outcome::Done:
            if (bytes == 0)
                return end(false);
            answer.append(operation->buffer, static_cast<qsizetype>(bytes));
            break;
        }
    }
    return end(answer == kShownAnswer);
}

}  // namespace

std::unique_ptr<InstanceChannel> makeInstanceChannel(const QString& folder, TimerSource& /*timers*/)
{
    return std::make_unique<NamedPipeInstanceChannel>(pipeName(folder));
}

}  // namespace kuvra
