#pragma once

#include "campaign/campaign_panel.h"

// The Tiberian Sun panel, for battle.ini.
class BattlePanel final : public CampaignPanel {
    Q_OBJECT

public:
    BattlePanel(PanelServices services, QWidget* parent, std::function<rv2::Status()> openPanel);

    // The panel's part of opening it: empties the name box (text and list) and
    // lists the campaigns of the file.
    rv2::Status open();

    // Also run by Close and auto-save.
    rv2::Status saveBtnClick();

private slots:
    rv2::Status battleComboChange();
    rv2::Status removeBtnClick();
    rv2::Status browseBtnClick();

private:
    void showOwnField(const rv2::CampaignRecord& record, FileCodec& codec) override;
    rv2::Status storeOwnField(FileCodec& codec, rv2::CampaignValues& values) const override;
    void emptyOwnField() override;

    QLineEdit* movieEdit_ = nullptr;
};
