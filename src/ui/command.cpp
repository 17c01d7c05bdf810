/*
 * Turns both kinds of failure, a failed status and a std::exception, into one text and shows it
 * after the try block.
 */
#include "ui/command.h"

#include <exception>

void runCommand(Dialogs& dialogs, const std::function<rv2::Status()>& handler) {
    QString failure;
    try {
        const rv2::Status status = handler();
        if (status) {
            return;
        }
        failure = QString::fromStdString(status.message());
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    dialogs.error(failure);
}
