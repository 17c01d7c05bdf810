#pragma once

#include <QObject>
#include <functional>

#include "core/result.h"
#include "ui/dialogs.h"

// Runs one command handler. An error the handler does not handle, a failed
// status or an exception, is shown in the error box, and the event loop goes on.
void runCommand(Dialogs& dialogs, const std::function<rv2::Status()>& handler);

// Connects a signal to a command handler through runCommand.
template <class Sender, class Signal>
void connectCommand(Sender* sender, Signal signal, Dialogs& dialogs,
                    std::function<rv2::Status()> handler) {
    QObject::connect(sender, signal, sender,
                     [&dialogs, handler = std::move(handler)] { runCommand(dialogs, handler); });
}
