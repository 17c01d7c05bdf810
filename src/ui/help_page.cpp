#include "ui/help_page.h"

#include <QDir>
#include <QFileInfo>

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
