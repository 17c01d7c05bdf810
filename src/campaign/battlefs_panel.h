#pragma once

#include "campaign/campaign_panel.h"

class QCheckBox;

// The Firestorm panel, for battlefs.ini.
class BattleFsPanel final : public CampaignPanel {
    Q_OBJECT

public:
    BattleFsPanel(PanelServices services, QWidget* parent, std::function<rv2::Status()> openPanel);

    // The panel's part of opening it: replaces the name list by the campaigns
    // of the file; the name in the box stays.
    rv2::Status open();

    // Also run by Close and auto-save.
    rv2::Status saveFsBtnClick();

private slots:
    rv2::Status battlefsComboChange();
    rv2::Status removefsBtnClick();
    rv2::Status browseFsBtnClick();

private:
    void showOwnField(const rv2::CampaignRecord& record, FileCodec& codec) override;
    rv2::Status storeOwnField(FileCodec& codec, rv2::CampaignValues& values) const override;
    void emptyOwnField() override;

    QCheckBox* addonBox_ = nullptr;
};
