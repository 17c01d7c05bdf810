#include "ui/help_page.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

QString findHelpPage(const QString& executablePath) {
    const QDir programFolder = QFileInfo(executablePath).absoluteDir();
    for (const QString& folder :
         {QStringLiteral("help"), QStringLiteral("../share/ravelin2/help")}) {
        const QFileInfo page(programFolder.filePath(folder + QStringLiteral("/MainHelp.html")));
        if (page.isFile()) {
            return QDir::cleanPath(page.absoluteFilePath());
        }
    }
    return QString();
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)

void openHelpPage(const QString& page, QObject* context, std::function<void()> failed) {
    // xdg-open itself, not the platform plugin: only its exit status tells that no
    // program was found. The process has no parent, shares the program's output and
    // is deleted when it ends, so that quitting does not end a browser that
    // xdg-open runs in the foreground.
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        QMetaObject::invokeMethod(context, failed, Qt::QueuedConnection);
        return;
    }
    auto* process = new QProcess;
    const QPointer<QObject> alive(context);
    auto report = [alive, failed] {
        if (alive) {
            failed();
        }
    };
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, report](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             report();
                             process->deleteLater();
                         }
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, report](int code, QProcess::ExitStatus status) {
                         // xdg-open's own failures: 3, no program for the page; 4, it failed.
                         if (status == QProcess::NormalExit && (code == 3 || code == 4)) {
                             report();
                         }
                         process->deleteLater();
                     });
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(xdgOpen, {page});
}

#else

void openHelpPage(const QString& page, QObject* context, std::function<void()> failed) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page))) {
        QMetaObject::invokeMethod(context, failed, Qt::QueuedConnection);
    }
}

#endif

QString helpPageNotOpenedText(const QString& page) {
    return QStringLiteral(
               "The help page %1 could not be opened: no program to show web pages "
               "was found. Install a web browser (and, on Linux, xdg-utils), or "
               "open the page in a browser yourself.")
        .arg(QDir::toNativeSeparators(page));
}
