/*
 * A single test, weakensEngine, filters both the environment's switch list and the command line,
 * so the two follow the same rule. main hardens the environment first, then builds QApplication
 * from the filtered arguments.
 */
#include "panes/host/engine_environment.h"

#include <QList>
#include <QtGlobal>

namespace kuvra {
namespace {

const char* const kChromiumFlags = "QTWEBENGINE_CHROMIUM_FLAGS";

}  // namespace

bool weakensEngine(const QByteArray& argument)
{
    // Chromium takes "-name" as well as "--name".
    QByteArray name = argument.startsWith("--")  ? argument.mid(2)
                      : argument.startsWith('-') ? argument.mid(1)
                                                 : QByteArray();
    if (name.isEmpty())
        return false;
    // Cutting at the first '=' lets the exact comparisons match a switch with a value:
    // "--No-Sandbox=1" becomes "No-Sandbox", then "no-sandbox".
    if (const qsizetype equals = name.indexOf('='); equals >= 0)
        name.truncate(equals);
    name = name.toLower();
    return name.startsWith("remote-debugging-") || name == "no-sandbox" ||
           (name.startsWith("disable-") && name.endsWith("-sandbox")) ||
           name == "disable-web-security";
}

QByteArray withoutWeakeningSwitches(const QByteArray& flags)
{
    QList<QByteArray> kept;
    // simplified() turns tabs and runs of blanks into single spaces; empty flags still split into
    // one empty word, dropped below.
    for (const QByteArray& word : flags.simplified().split(' ')) {
        if (!word.isEmpty() && !weakensEngine(word))
            kept.append(word);
    }
    return kept.join(' ');
}

std::vector<char*> withoutWeakeningArguments(int argc, char* argv[])
{
    std::vector<char*> kept;
    for (int i = 0; i < argc; ++i) {
        if (i == 0 || !weakensEngine(QByteArray(argv[i])))
            kept.push_back(argv[i]);
    }
    // argv must end in a null pointer, so the argument count is size() - 1.
    kept.push_back(nullptr);
    return kept;
}

void hardenEngineEnvironment(bool superuser)
{
    qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    if (qEnvironmentVariableIsSet(kChromiumFlags))
        qputenv(kChromiumFlags, withoutWeakeningSwitches(qgetenv(kChromiumFlags)));
    // Both branches write the variable, so an inherited value never decides.
    if (superuser)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    else
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
}

}  // namespace kuvra
