/*
 * Binds the shared campaign panel to battle.ini and adds an edit for the final movie. Name
 * changes, clicks and open() lead to the base class's commands, which do the file work; reading,
 * saving and closing call back into the three overrides here for the movie. A failed status is
 * handed back to the caller unchanged.
 */
#include "campaign/battle_panel.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <utility>

#include "campaign/campaign_name_box.h"
#include "campaign/file_codec.h"

namespace {

PanelNames battleNames() {
    return {
        "battlePanel", "Label11",     QStringLiteral("Tiberian Sun scenario file (battle.ini) :"),
        "Label1",      "Label2",      "Label3",
        "Label5",      "battleCombo", "ListBox1",
        "mapEdit",     "browseBtn",   "descEdit",
        "removeBtn",   "saveBtn"};
}

}  // namespace

BattlePanel::BattlePanel(PanelServices services, QWidget* parent,
                         std::function<rv2::Status()> openPanel)
    : CampaignPanel(rv2::CampaignKind::TiberianSun, battleNames(), std::move(services),
                    std::move(openPanel), parent) {
    addLabel("Label4", QStringLiteral("Final movie:"), 24, 184);
    movieEdit_ = addLineEdit("movieEdit", QRect(104, 176, 329, 21));
    // The movie edit is created after the base class's controls, so by creation order the focus
    // would reach it after Save; this puts it between Browse and the description.
    setTabOrder({nameBox_, cdList_, mapEdit_, browseButton_, movieEdit_, descriptionEdit_,
                 removeButton_, saveButton_});
    connectNameChange([this] { return battleComboChange(); });
    connectClick(browseButton_, [this] { return browseBtnClick(); });
    connectClick(removeButton_, [this] { return removeBtnClick(); });
    connectClick(saveButton_, [this] { return saveBtnClick(); });
}

rv2::Status BattlePanel::open() {
    // loadNames() keeps the text in the box, so the old name must be emptied first. If the load
    // then fails, the box stays empty.
    nameBox_->empty();
    return loadNames();
}

rv2::Status BattlePanel::battleComboChange() {
    return readNamedCampaign();
}

rv2::Status BattlePanel::saveBtnClick() {
    if (rv2::Status saved = saveNamedCampaign(); !saved) {
        return saved;
    }
    // Reached only after a successful save; a failed one leaves the name and the fields as typed.
    return openPanel_();
}

rv2::Status BattlePanel::removeBtnClick() {
    return removeNamedCampaign();
}

rv2::Status BattlePanel::browseBtnClick() {
    return browseMap();
}

void BattlePanel::showOwnField(const rv2::CampaignRecord& record, FileCodec& codec) {
    movieEdit_->setText(codec.shown(record.finalMovie));
}

rv2::Status BattlePanel::storeOwnField(FileCodec& codec, rv2::CampaignValues& values) const {
    rv2::Result<std::string> movie = codec.stored(movieEdit_->text(), "The final movie");
    if (!movie) {
        return movie.error();
    }
    values.finalMovie = std::move(*movie);
    return {};
}

void BattlePanel::emptyOwnField() {
    movieEdit_->clear();
}
