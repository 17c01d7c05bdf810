/*
 * Asks for a map file and hands back its name without the folder, keeping the full path so that
 * the next dialog can start from it.
 */
#include "campaign/map_open_dialog.h"

#include <QDir>

#include "core/paths.h"
#include "ui/dialogs.h"

namespace {

const QString kSinglePlayerMaps = QStringLiteral("TS single player map (*.map)");
const QString kMapFilter =
    kSinglePlayerMaps + QStringLiteral(
                            ";;TS multi player map (*.mpr);;TS maps (*.map *.mpr);;"
                            "All files (*)");

}  // namespace

MapOpenDialog::MapOpenDialog(Dialogs& dialogs) : dialogs_(dialogs), filter_(kSinglePlayerMaps) {}

QString MapOpenDialog::chooseFileName(QWidget* parent) {
    const QString accepted =
        dialogs_.openFileName(parent, QStringLiteral("Open"), fileName_, kMapFilter, &filter_);
    // A cancel gives an empty text, which must not overwrite the remembered file.
    if (!accepted.isEmpty()) {
        fileName_ = accepted;
    }
    // File dialogs give "/" on every platform; the path rules split at the native separator.
    return QString::fromStdString(
        rv2::fileNamePart(QDir::toNativeSeparators(fileName_).toStdString()));
}
