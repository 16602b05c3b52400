#pragma once

// Test helpers on the Windows API: text conversion, system messages and other processes.
#include <windows.h>

#include <stdexcept>
#include <string>

namespace kuvra::test {

inline std::wstring wideFromUtf8(const std::string& text)
{
    if (text.empty())
        return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

inline std::string utf8FromWide(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                        nullptr, nullptr);
    return text;
}

// The system's own message for `error`, as FormatMessageW gives it (line end and all).
inline std::wstring systemMessage(DWORD error)
{
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::wstring text = length ? std::wstring(message, length) : std::wstring();
    if (message)
        LocalFree(message);
    return text;
}

// The whole of the file at the UTF-8 `path`, read through the wide API.
inline std::string readWholeFile(const std::string& path)
{
    const HANDLE file = CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot read " + path);
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

// Runs `commandLine` to its end and returns its exit code; -1 when it could not start or did
// not end within `timeoutMs` (then it is ended).
inline long runProgram(const std::wstring& commandLine, DWORD timeoutMs = 60000)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = commandLine;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    } else {
        GetExitCodeProcess(process.hProcess, &code);
    }
    CloseHandle(process.hProcess);
    return code == static_cast<DWORD>(-1) ? -1 : static_cast<long>(code);
}

// Another program (the hold-open helper) that holds `path` open without sharing it, from the
// constructor until the destructor, which ends it.
class HeldOpen {
public:
    HeldOpen(const std::string& helper, const std::string& path)
    {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE childIn = nullptr;
        HANDLE childOut = nullptr;
        if (!CreatePipe(&childIn, &toChild_, &inherit, 0) ||
            !CreatePipe(&fromChild_, &childOut, &inherit, 0))
            throw std::runtime_error("cannot create the helper's pipes");
        SetHandleInformation(toChild_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(fromChild_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childIn;
        startup.hStdOutput = childOut;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::wstring line = L"\"" + wideFromUtf8(helper) + L"\" \"" + wideFromUtf8(path) + L"\"";
        PROCESS_INFORMATION process{};
        const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0,
                                            nullptr, nullptr, &startup, &process);
        CloseHandle(childIn);
        CloseHandle(childOut);
        if (!started)
            throw std::runtime_error("cannot start " + helper);
        CloseHandle(process.hThread);
        process_ = process.hProcess;
        // The helper writes one line once the file is open, or ends when it cannot open it.
        char answer[16] = {};
        DWORD read = 0;
        if (!ReadFile(fromChild_, answer, sizeof answer - 1, &read, nullptr) ||
            std::string(answer, read).rfind("held", 0) != 0) {
            end();
            throw std::runtime_error("the helper could not hold " + path);
        }
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    ~HeldOpen() { end(); }

    // Lets go of the file: the helper closes it and ends.
    void end()
    {
        if (toChild_) {
            CloseHandle(toChild_);
            toChild_ = nullptr;
        }
        if (process_) {
            if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0)
                TerminateProcess(process_, 1);
            WaitForSingleObject(process_, INFINITE);
            CloseHandle(process_);
            process_ = nullptr;
        }
        if (fromChild_) {
            CloseHandle(fromChild_);
            fromChild_ = nullptr;
        }
    }

private:
    HANDLE toChild_ = nullptr;
    HANDLE fromChild_ = nullptr;
    HANDLE process_ = nullptr;
};

}  // namespace kuvra::test
