/*
 * Binds the shared campaign panel to battlefs.ini and adds a check box for the add-on. Name
 * changes, clicks and open() lead to the base class's commands, which do the file work and call
 * the overrides here for the check box. Unlike the Tiberian Sun panel, it keeps the name in the
 * box when it opens and does not reopen after a save.
 */
#include "campaign/battlefs_panel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <utility>

#include "campaign/campaign_name_box.h"

namespace {

PanelNames battlefsNames() {
    return {"battlefsPanel",
            "Label13",
            QStringLiteral("Firestorm scenario file (battlefs.ini) :"),
            "Label8",
            "Label9",
            "Label10",
            "Label12",
            "battlefsCombo",
            "ListBox2",
            "mapFsEdit",
            "browseFsBtn",
            "descfsEdit",
            "removefsBtn",
            "saveFsBtn"};
}

}  // namespace

BattleFsPanel::BattleFsPanel(PanelServices services, QWidget* parent,
                             std::function<rv2::Status()> openPanel)
    : CampaignPanel(rv2::CampaignKind::Firestorm, battlefsNames(), std::move(services),
                    std::move(openPanel), parent) {
    addonBox_ = new QCheckBox(QStringLiteral("Use Firestorm addon (use expand01.mix)"), this);
    addonBox_->setObjectName(QStringLiteral("addonBox"));
    addonBox_->setGeometry(104, 176, 265, 17);
    // Remove follows the name box directly in this panel, and the check box, though created last,
    // comes before the description.
    setTabOrder({nameBox_, removeButton_, cdList_, mapEdit_, browseButton_, addonBox_,
                 descriptionEdit_, saveButton_});
    connectNameChange([this] { return battlefsComboChange(); });
    connectClick(browseButton_, [this] { return browseFsBtnClick(); });
    connectClick(removeButton_, [this] { return removefsBtnClick(); });
    connectClick(saveButton_, [this] { return saveFsBtnClick(); });
}

rv2::Status BattleFsPanel::open() {
    // A failed load returns before the list is replaced, so the old names stay as well as the
    // text.
    return loadNames();
}

rv2::Status BattleFsPanel::battlefsComboChange() {
    return readNamedCampaign();
}

rv2::Status BattleFsPanel::saveFsBtnClick() {
    return saveNamedCampaign();
}

rv2::Status BattleFsPanel::removefsBtnClick() {
    return removeNamedCampaign();
}

rv2::Status BattleFsPanel::browseFsBtnClick() {
    return browseMap();
}

void BattleFsPanel::showOwnField(const rv2::CampaignRecord& record, FileCodec&) {
    // A text that gives neither yes nor no leaves the check box as it was.
    if (const std::optional<bool> addon = rv2::addonFromText(record.requiredAddon)) {
        addonBox_->setChecked(*addon);
    }
}

rv2::Status BattleFsPanel::storeOwnField(FileCodec&, rv2::CampaignValues& values) const {
    // Nothing here needs encoding, so this cannot fail; the flag is set on every save, checked or
    // not.
    values.addon = addonBox_->isChecked();
    return {};
}

void BattleFsPanel::emptyOwnField() {
    addonBox_->setChecked(false);
}
